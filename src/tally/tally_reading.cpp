#include "tally/tally_reading.h"

#include "common/calendar.h"
#include "common/failures.h"
#include "tally/tally_client.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tally {

namespace {

// Whitespace-only text between elements carries nothing that a rule reads, so the parser drops it.
// pugixml accepts much that is not XML: stray "&", undefined entities, "<" in attribute values, repeated
// attributes, text or a second element beside the document element. References are therefore left for
// checkWellFormed to resolve, and the document is read as a fragment so that stray text stays visible.
constexpr unsigned int parseOptions = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment;

const char* localName(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
}

// The node after current in document order, staying below root; null past the last. Walking with it
// instead of recursing keeps deeply nested input from exhausting the stack.
pugi::xml_node nextBelow(pugi::xml_node current, const pugi::xml_node& root) {
    if (current.first_child()) {
        return current.first_child();
    }
    while (current && current != root && !current.next_sibling()) {
        current = current.parent();
    }
    if (!current || current == root) {
        return {};
    }
    return current.next_sibling();
}

bool upperEquals(const char* name, const char* tag) {
    const char* at = name;
    const char* wanted = tag;
    for (; *at && *wanted; ++at, ++wanted) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte >= 0x80) {
            // A name with non-ASCII letters: compare as Unicode text converted to upper case.
            return QString::fromUtf8(name).toUpper() == QLatin1String(tag);
        }
        const char upper = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : *at;
        if (upper != *wanted) {
            return false;
        }
    }
    if (*at) {
        for (const char* rest = at; *rest; ++rest) {
            if (static_cast<unsigned char>(*rest) >= 0x80) {
                return QString::fromUtf8(name).toUpper() == QLatin1String(tag);
            }
        }
    }
    return *at == '\0' && *wanted == '\0';
}

std::optional<double> readDouble(const QString& digits) {
    const std::string ascii = digits.toStdString();
    double value = 0.0;
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

bool isAsciiDigit(QChar character) {
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

// The well-formedness rules that pugixml does not check, applied to the parsed tree; character and
// entity references are resolved here, since the parser was told to leave them.

[[noreturn]] void notWellFormed(const char* fault, const ParsedReply& parsed, const char* at) {
    const char* start = parsed.text.constData();
    if (at >= start && at <= start + parsed.text.size()) {
        throw ParseFailure(QStringLiteral("%1 at offset %2").arg(QLatin1String(fault)).arg(at - start));
    }
    throw ParseFailure(QLatin1String(fault));
}

bool isXmlCharacter(char32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

char* appendUtf8(char* out, char32_t code) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

int digitValue(char character, int base) {
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    if (base == 16 && character >= 'a' && character <= 'f') {
        return character - 'a' + 10;
    }
    if (base == 16 && character >= 'A' && character <= 'F') {
        return character - 'A' + 10;
    }
    return -1;
}

// Resolves the references of the text where it stands: every reference is at least four characters
// long and stands for at most four bytes, so the result never outgrows the text. Gives the fault, with
// position where it lies, or null.
const char* resolveInPlace(char* text, const char*& position) {
    static constexpr std::pair<std::string_view, char> named[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    const char* at = text;
    char* out = text;
    while (*at) {
        if (*at != '&') {
            *out++ = *at++;
            continue;
        }
        position = at;
        const char* reference = at + 1;
        if (*reference == '#') {
            int base = 10;
            const char* digit = reference + 1;
            if (*digit == 'x') {
                base = 16;
                ++digit;
            }
            char32_t code = 0;
            const char* first = digit;
            for (int value = digitValue(*digit, base); value >= 0; value = digitValue(*++digit, base)) {
                code = std::min<char32_t>(code * static_cast<char32_t>(base) + static_cast<char32_t>(value),
                                          0x110000);
            }
            if (digit == first || *digit != ';') {
                return "Malformed character reference";
            }
            if (!isXmlCharacter(code)) {
                return "Character reference to a character that XML does not allow";
            }
            out = appendUtf8(out, code);
            at = digit + 1;
            continue;
        }
        const char* end = reference;
        while (*end && *end != ';' && *end != '&' && *end != '<' &&
               !std::isspace(static_cast<unsigned char>(*end))) {
            ++end;
        }
        if (*end != ';' || end == reference) {
            return "'&' that does not start a reference";
        }
        const std::string_view name(reference, static_cast<size_t>(end - reference));
        const auto known = std::find_if(std::begin(named), std::end(named),
                                        [&name](const auto& entry) { return entry.first == name; });
        if (known == std::end(named)) {
            return "Reference to an undefined entity";
        }
        *out++ = known->second;
        at = end + 1;
    }
    *out = '\0';
    return nullptr;
}

// Resolves the references of a value that holds an "&" where it stands. The reply was parsed in place,
// so the value lies in the reply's own mutable buffer.
void resolveValue(const char* value, const ParsedReply& parsed) {
    const char* position = value;
    if (const char* fault = resolveInPlace(const_cast<char*>(value), position)) {
        notWellFormed(fault, parsed, position);
    }
}

bool repeatsAName(const pugi::xml_node& element, const pugi::xml_attribute& attribute) {
    for (pugi::xml_attribute earlier = element.first_attribute(); earlier != attribute;
         earlier = earlier.next_attribute()) {
        if (std::strcmp(earlier.name(), attribute.name()) == 0) {
            return true;
        }
    }
    return false;
}

void checkAttributes(const pugi::xml_node& element, const ParsedReply& parsed) {
    // Tally writes one or two attributes per element; a set is worth building only for many.
    constexpr int fewAttributes = 8;
    std::unordered_set<std::string_view> names;
    int count = 0;
    for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        ++count;
        if (count == fewAttributes + 1) {
            for (pugi::xml_attribute earlier = element.first_attribute(); earlier != attribute;
                 earlier = earlier.next_attribute()) {
                names.insert(earlier.name());
            }
        }
        const bool repeated =
            count > fewAttributes ? !names.insert(attribute.name()).second : repeatsAName(element, attribute);
        if (repeated) {
            notWellFormed("Attribute given twice", parsed, attribute.name());
        }
        const char* special = std::strpbrk(attribute.value(), "<&");
        if (!special) {
            continue;
        }
        if (const char* less = std::strchr(special, '<')) {
            notWellFormed("'<' in an attribute value", parsed, less);
        }
        resolveValue(attribute.value(), parsed);
    }
}

void checkWellFormed(const ParsedReply& parsed) {
    int elements = 0;
    for (pugi::xml_node node = parsed.document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            if (++elements > 1) {
                notWellFormed("More than one document element", parsed, node.name());
            }
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            notWellFormed("Text outside the document element", parsed, node.value());
        }
    }
    if (elements == 0) {
        notWellFormed("No document element found", parsed, nullptr);
    }
    const pugi::xml_node root = parsed.document;
    for (pugi::xml_node current = root.first_child(); current; current = nextBelow(current, root)) {
        if (current.type() == pugi::node_element) {
            checkAttributes(current, parsed);
        } else if (current.type() == pugi::node_pcdata) {
            const char* special = std::strpbrk(current.value(), "&]");
            if (!special) {
                continue;
            }
            if (const char* end = std::strstr(special, "]]>")) {
                notWellFormed("']]>' in text", parsed, end);
            }
            if (std::strchr(special, '&')) {
                resolveValue(current.value(), parsed);
            }
        }
    }
}

} // namespace

std::unique_ptr<ParsedReply> parseReply(QByteArrayView reply) {
    auto parsed = std::make_unique<ParsedReply>();
    parsed->text = TallyClient::clean(reply);
    const pugi::xml_parse_result result = parsed->document.load_buffer_inplace(
        parsed->text.data(), static_cast<size_t>(parsed->text.size()), parseOptions, pugi::encoding_utf8);
    if (!result) {
        throw ParseFailure(QStringLiteral("%1 at offset %2")
                               .arg(QString::fromUtf8(result.description()))
                               .arg(static_cast<qint64>(result.offset)));
    }
    checkWellFormed(*parsed);
    return parsed;
}

bool hasLocalName(const pugi::xml_node& node, const char* tag) {
    return node.type() == pugi::node_element && upperEquals(localName(node.name()), tag);
}

pugi::xml_node childElement(const pugi::xml_node& element, const char* tag) {
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (hasLocalName(node, tag)) {
            return node;
        }
    }
    return {};
}

QString textOf(const pugi::xml_node& node) {
    std::string collected;
    for (pugi::xml_node current = node.first_child(); current; current = nextBelow(current, node)) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            collected += current.value();
        }
    }
    return QString::fromUtf8(collected.data(), static_cast<qsizetype>(collected.size())).trimmed();
}

std::optional<QString> child(const pugi::xml_node& element, const char* tag) {
    const pugi::xml_node found = childElement(element, tag);
    if (!found) {
        return std::nullopt;
    }
    return textOf(found);
}

std::optional<QDate> date(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    const QString digits = value->trimmed();
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) {
        return std::nullopt;
    }
    return calendar::makeDate(digits.left(4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
}

qint64 wholeNumber(const std::optional<QString>& value) {
    const QString digits = value.value_or(QString()).trimmed();
    qsizetype start = 0;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('-') || digits.front() == QLatin1Char('+'))) {
        start = 1;
    }
    if (digits.size() == start || !std::all_of(digits.begin() + start, digits.end(), isAsciiDigit)) {
        return 0;
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    return ok ? number : 0;
}

std::optional<double> amount(const std::optional<QString>& value) {
    if (!value) {
        return std::nullopt;
    }
    QString stripped = *value;
    stripped.remove(QLatin1Char(','));
    stripped = stripped.trimmed();
    qsizetype at = 0;
    if (at < stripped.size() && stripped.at(at) == QLatin1Char('-')) {
        ++at;
    }
    const qsizetype digitsStart = at;
    while (at < stripped.size() && isAsciiDigit(stripped.at(at))) {
        ++at;
    }
    if (at == digitsStart) {
        return std::nullopt;
    }
    if (at + 1 < stripped.size() && stripped.at(at) == QLatin1Char('.') &&
        isAsciiDigit(stripped.at(at + 1))) {
        at += 2;
        while (at < stripped.size() && isAsciiDigit(stripped.at(at))) {
            ++at;
        }
    }
    return readDouble(stripped.left(at));
}

std::optional<Quantity> quantity(const std::optional<QString>& value) {
    static const QRegularExpression pattern(QStringLiteral("^\\s*(-?[\\d,]*\\.?\\d+)\\s*[/ ]?\\s*(.*)\\z"));
    const QRegularExpressionMatch match = pattern.match(value.value_or(QString()));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QString number = match.captured(1);
    number.remove(QLatin1Char(','));
    const std::optional<double> parsed = readDouble(number);
    if (!parsed) {
        return std::nullopt;
    }
    return Quantity{.number = *parsed, .unit = match.captured(2).trimmed()};
}

std::optional<double> decimal(const QString& value) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\z"));
    const QString trimmed = value.trimmed();
    if (!pattern.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    return readDouble(trimmed);
}

bool yes(const std::optional<QString>& value) {
    return value.value_or(QString()).toLower() == QLatin1String("yes");
}

QString name(const pugi::xml_node& element) {
    const pugi::xml_attribute attribute = element.attribute("NAME");
    if (attribute) {
        return QString::fromUtf8(attribute.value());
    }
    return child(element, "NAME").value_or(QString());
}

QString parentName(const std::optional<QString>& value) {
    if (!value || *value == QLatin1String("Primary")) {
        return {};
    }
    return *value;
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) {
        return std::nullopt;
    }
    return value;
}

} // namespace tally
