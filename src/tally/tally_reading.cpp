#include "tally/tally_reading.h"

#include "common/calendar.h"
#include "common/failures.h"
#include "tally/tally_client.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace tally {

namespace {

// Whitespace-only text between elements carries nothing that a rule reads, so the parser drops it.
constexpr unsigned int parseOptions = pugi::parse_default;

const char* localName(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? colon + 1 : qualified;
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
    // Iterative, so that deeply nested input cannot exhaust the stack.
    std::string collected;
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata) {
            collected += current.value();
        }
        if (current.first_child()) {
            current = current.first_child();
            continue;
        }
        while (current && current != node && !current.next_sibling()) {
            current = current.parent();
        }
        if (!current || current == node) {
            break;
        }
        current = current.next_sibling();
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
