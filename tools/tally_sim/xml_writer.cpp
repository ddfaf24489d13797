/*
 * Turns values into XML text. The free functions escape text or format fixed-point integers as
 * decimal strings, and the writer's methods append elements to a string that the caller owns and
 * must keep alive. The typed methods go through raw or value, which put an opening tag, the
 * content and a closing tag on one line. The writer keeps no stack of open tags, so callers must
 * pair open with close and pass matching depths.
 */
#include "xml_writer.h"

#include <cstdio>

namespace tallysim {

// Appends without clearing the output. Each input character is escaped once, so text that is
// already XML gets escaped again: "&#4;" becomes "&amp;#4;".
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
}

std::string escaped(std::string_view text) {
    std::string out;
    appendEscaped(out, text);
    return out;
}

std::string formatAmount(Paise paise) {
    const bool negative = paise < 0;
    // Negating as unsigned avoids signed overflow for the lowest value.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(paise) : static_cast<unsigned long long>(paise);
    char text[40];
    // The sign is printed apart because division loses it for small amounts: -5 gives 0 and 05,
    // hence "-0.05".
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

std::string formatQuantity(Milli quantity, std::string_view unit) {
    const int decimals = unitDecimals(unit);
    const bool negative = quantity < 0;
    const long long magnitude = negative ? -quantity : quantity;
    char text[64];
    if (decimals == 0) {
        std::snprintf(text, sizeof text, " %s%lld", negative ? "-" : "", magnitude / 1000);
    } else {
        // Quantities count thousandths, so 50000 with unit "kg" ends as " 50.000 kg" if that unit
        // has decimals.
        std::snprintf(text, sizeof text, " %s%lld.%03lld", negative ? "-" : "", magnitude / 1000,
                      magnitude % 1000);
    }
    std::string out = text;
    if (!unit.empty()) {
        out += ' ';
        out += unit;
    }
    return out;
}

std::string formatRate(Paise rate, std::string_view unit) {
    std::string out = formatAmount(rate);
    if (!unit.empty()) {
        out += '/';
        out += unit;
    }
    return out;
}

void XmlWriter::open(int depth, std::string_view tag, std::string_view attributes) {
    indent(depth);
    out += '<';
    out += tag;
    if (!attributes.empty()) {
        out += ' ';
        // Attributes go in verbatim, so the caller must quote and escape them.
        out += attributes;
    }
    out += ">\r\n";
}

void XmlWriter::close(int depth, std::string_view tag) {
    indent(depth);
    endElement(tag);
}

void XmlWriter::raw(int depth, std::string_view tag, std::string_view type, std::string_view xml) {
    beginElement(depth, tag, type);
    out += xml;
    endElement(tag);
}

void XmlWriter::value(int depth, std::string_view tag, std::string_view type, std::string_view text) {
    beginElement(depth, tag, type);
    appendEscaped(out, text);
    endElement(tag);
}

// Leaves the line unfinished, because a line break here would become part of the value.
void XmlWriter::beginElement(int depth, std::string_view tag, std::string_view type) {
    indent(depth);
    out += '<';
    out += tag;
    if (!type.empty()) {
        out += " TYPE=\"";
        out += type;
        out += '"';
    }
    out += '>';
}

void XmlWriter::endElement(std::string_view tag) {
    out += "</";
    out += tag;
    out += ">\r\n";
}

void XmlWriter::emptyList(int depth, std::string_view tag) {
    beginElement(depth, tag, {});
    // This second indent is the element's content: depth 2 puts two blanks between the tags.
    indent(depth);
    endElement(tag);
}

void XmlWriter::amount(int depth, std::string_view tag, Paise paise) {
    raw(depth, tag, "Amount", formatAmount(paise));
}

void XmlWriter::number(int depth, std::string_view tag, std::int64_t n) {
    std::string text(1, ' ');
    text += std::to_string(n);
    raw(depth, tag, "Number", text);
}

void XmlWriter::logical(int depth, std::string_view tag, bool yes) {
    raw(depth, tag, "Logical", yes ? "Yes" : "No");
}

void XmlWriter::date(int depth, std::string_view tag, const Date& d) {
    raw(depth, tag, "Date", d.ymd());
}

} // namespace tallysim
