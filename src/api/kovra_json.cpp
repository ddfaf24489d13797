/*
 * Turns reply bytes into JSON values and reads or writes single values without throwing on odd
 * input. Parsing is strict: the bytes must be valid UTF-8, stay within the depth limit and form
 * one object. Reading is lenient: member gives null for whatever is missing, and the number and
 * text readers turn unsuitable values into an absent result. The templates let the two document
 * types, Json and SortedJson, share the same rules.
 */
#include "api/kovra_json.h"

#include "common/text.h"

#include <cstdint>
#include <limits>

namespace kovra_json {

namespace {

// Whether objects and arrays nest deeper than the limit anywhere outside strings. A byte loop: the parser
// itself would accept any depth, and later copies and searches of the value recurse.
bool nestsTooDeep(QByteArrayView bytes) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char byte : bytes) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and brackets behind it are still not counted.
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        if (byte == '"') {
            inString = true;
        } else if (byte == '{' || byte == '[') {
            // Depth equal to the limit is accepted; the first bracket beyond it stops the scan.
            if (++depth > maxDepth) {
                return true;
            }
        } else if (byte == '}' || byte == ']') {
            // May fall below zero on unmatched closers, which does no harm because the parser
            // rejects such bytes.
            --depth;
        }
    }
    return false;
}

// One optional sign, then at least one ASCII digit: "+12" passes, while "-", "1.5" and empty text
// do not.
bool isDecimalInteger(const QString& value) {
    qsizetype position = 0;
    if (!value.isEmpty() && (value.front() == QLatin1Char('+') || value.front() == QLatin1Char('-'))) {
        position = 1;
    }
    if (position == value.size()) {
        return false;
    }
    for (; position < value.size(); ++position) {
        const QChar character = value.at(position);
        if (character < QLatin1Char('0') || character > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

template <typename Document>
std::optional<Document> parsedObject(QByteArrayView bytes) {
    // The checks run before the parser, so a too deeply nested body is refused before any value is
    // built from it.
    if (!text::isValidUtf8(bytes) || nestsTooDeep(bytes)) {
        return std::nullopt;
    }
    // The last argument turns exceptions off. Malformed input then gives a discarded value, which
    // is not an object and fails the same test as a valid array or number.
    Document parsed = Document::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<Json> parseObject(QByteArrayView bytes) {
    return parsedObject<Json>(bytes);
}

std::optional<SortedJson> parseSortedObject(QByteArrayView bytes) {
    return parsedObject<SortedJson>(bytes);
}

QString textOf(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    // Other types come out as compact JSON, so 12 gives "12" and null gives "null"; callers that
    // must notice absence test for it first. Invalid UTF-8 is replaced, as dump would otherwise
    // throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

template <typename Document>
const Document& memberOf(const Document& value, std::string_view key) {
    // Static because a reference to it is returned. A found member is a reference into the value
    // passed in, so that value must outlive its use.
    static const Document none;
    if (!value.is_object()) {
        return none;
    }
    const auto found = value.find(key);
    return found == value.end() ? none : *found;
}

template <typename Document>
std::optional<qint64> integerOf(const Document& value) {
    // Tested first because is_number_integer is true for unsigned numbers as well.
    // 9223372036854775808, one above the largest qint64, gives no result instead of wrapping to a
    // negative number.
    if (value.is_number_unsigned()) {
        const auto number = value.template get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    if (value.is_number_integer()) {
        return value.template get<std::int64_t>();
    }
    return std::nullopt;
}

} // namespace

const Json& member(const Json& value, std::string_view key) {
    return memberOf(value, key);
}

const SortedJson& member(const SortedJson& value, std::string_view key) {
    return memberOf(value, key);
}

// Takes real JSON integers only; unlike parsedInt, it does not read the text "42".
std::optional<qint64> integerValue(const SortedJson& value) {
    return integerOf(value);
}

std::optional<qint64> parsedInt(const Json& value) {
    if (value.is_number_integer()) {
        return integerOf(value);
    }
    // Text such as " 42 " gives 42. A fraction fails even when whole, since 42.0 is written out as
    // "42.0".
    const QString digits = textOf(value).trimmed();
    if (!isDecimalInteger(digits)) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    // The digits are already checked, so what remains to fail here is a number too large for
    // qint64.
    if (!ok) {
        return std::nullopt;
    }
    return number;
}

// The pointer leads into the envelope and is valid only while that lives unchanged. Null means no
// object was found.
const Json* firstRow(const Json& envelope, std::string_view name) {
    const Json& set = member(member(envelope, "data"), name);
    if (!set.is_array()) {
        return nullptr;
    }
    for (const Json& element : set) {
        if (element.is_object()) {
            return &element;
        }
    }
    return nullptr;
}

qint64 saturatingSum(qint64 first, qint64 second) {
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    constexpr qint64 smallest = std::numeric_limits<qint64>::min();
    // The limit is shifted instead of adding first, as signed overflow is undefined. With first at
    // largest - 1 and second 3, first exceeds largest - 3 and the result is largest.
    if (second > 0 && first > largest - second) {
        return largest;
    }
    if (second < 0 && first < smallest - second) {
        return smallest;
    }
    return first + second;
}

std::optional<QString> optionalText(const Json& value) {
    // Null and missing both count as absent, while an empty string stays a present, empty text.
    if (value.is_null()) {
        return std::nullopt;
    }
    return textOf(value);
}

Json jsonText(const QString& value) {
    return value.toStdString();
}

QByteArray serialized(const Json& body) {
    // Written without line breaks or indentation; invalid UTF-8 is replaced, so a bad string
    // cannot make a request throw here.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace kovra_json
