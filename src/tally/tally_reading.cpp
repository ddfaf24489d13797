#include "tally/tally_reading.h"

#include "common/calendar.h"
#include "common/failures.h"
#include "tally/tally_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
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
// the check after parsing to resolve, and the document is read as a fragment so that stray text stays
// visible.
// The text that an element begins with is kept as the element's own value rather than as a node of its
// own: a month of vouchers is mostly such fields, and the document takes half the memory.
constexpr unsigned int parseOptions =
    (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_fragment | pugi::parse_embed_pcdata;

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

// What readDouble reads from a text that is "-?\d+(\.\d+)?" once its commas and a leading "+" are left
// out, when its digits make a whole number that a double holds exactly and it has at most 22 decimals, so
// that the power of ten is exact too: one division, which IEEE rounds to the nearest double as from_chars
// does, gives the same value. Absent for any other text. Tally's amounts are all of this form, and this
// is several times faster than copying them out for the library.
std::optional<double> plainDecimal(QStringView ascii) {
    static constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t largestExact = std::uint64_t(1) << 53;
    qsizetype kept = 0;
    bool plus = false;
    bool negative = false;
    bool point = false;
    std::uint64_t digits = 0;
    std::size_t integerDigits = 0;
    std::size_t decimals = 0;
    for (const QChar character : ascii) {
        const char16_t code = character.unicode();
        if (code == u',') {
            continue;
        }
        const qsizetype position = kept++;
        if (position == 0 && code == u'+') {
            plus = true;
        } else if (position == (plus ? 1 : 0) && code == u'-') {
            negative = true;
        } else if (code == u'.' && !point) {
            point = true;
        } else if (code >= u'0' && code <= u'9') {
            digits = digits * 10 + static_cast<std::uint64_t>(code - u'0');
            if (digits > largestExact) {
                return std::nullopt;
            }
            ++(point ? decimals : integerDigits);
        } else {
            return std::nullopt;
        }
    }
    if (integerDigits == 0 || (point && decimals == 0) || decimals >= powersOfTen.size()) {
        return std::nullopt;
    }
    const double magnitude = static_cast<double>(digits) / powersOfTen[decimals];
    return negative ? -magnitude : magnitude;
}

// The ASCII characters of a number that a rule has matched, without its commas, read as a double; a
// leading "+" is allowed.
std::optional<double> readDouble(QStringView ascii) {
    if (const std::optional<double> plain = plainDecimal(ascii)) {
        return plain;
    }
    std::string digits;
    digits.reserve(static_cast<std::size_t>(ascii.size()));
    for (const QChar character : ascii) {
        if (character != QLatin1Char(',')) {
            digits.push_back(static_cast<char>(character.unicode()));
        }
    }
    const char* begin = digits.data();
    const char* end = begin + digits.size();
    if (begin != end && *begin == '+') {
        ++begin;
    }
    double value = 0.0;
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

// The first of the two characters in the text, or null. Almost every text of a reply is short and holds
// neither, so a plain loop beats the library's search, whose setup costs more than such a text.
const char* firstOf(const char* text, char one, char other) {
    for (; *text != '\0'; ++text) {
        if (*text == one || *text == other) {
            return text;
        }
    }
    return nullptr;
}

// A sequence that XML forbids in a kind of value, and the fault when a value holds it.
struct Forbidden {
    const char* sequence;
    const char* fault;
};
constexpr Forbidden inAttributeValue{"<", "'<' in an attribute value"};
constexpr Forbidden inText{"]]>", "']]>' in text"};

// Fails on the forbidden sequence, then resolves the value's references where it stands. Both start with
// a character that almost no value holds, so one search settles most values; the characters are known
// when the search is compiled, which keeps it a tight loop.
template <const Forbidden& forbidden>
void checkValue(const char* value, const ParsedReply& parsed) {
    const char* special = firstOf(value, '&', forbidden.sequence[0]);
    if (!special) {
        return;
    }
    if (const char* found = std::strstr(special, forbidden.sequence)) {
        notWellFormed(forbidden.fault, parsed, found);
    }
    if (std::strchr(special, '&')) {
        resolveValue(value, parsed);
    }
}

void checkAttributeValue(const pugi::xml_attribute& attribute, const ParsedReply& parsed) {
    checkValue<inAttributeValue>(attribute.value(), parsed);
}

// The attributes from the second on, each name compared with every earlier one before its value is
// checked. A voucher has a few; a set is worth building only for many.
void checkLaterAttributes(const pugi::xml_attribute& first, const ParsedReply& parsed) {
    constexpr qsizetype fewAttributes = 8;
    QVarLengthArray<const char*, fewAttributes> earlierNames{first.name()};
    std::optional<std::unordered_set<std::string_view>> manyNames;
    for (pugi::xml_attribute attribute = first.next_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        const char* name = attribute.name();
        if (!manyNames && earlierNames.size() == fewAttributes) {
            manyNames.emplace(earlierNames.begin(), earlierNames.end());
        }
        const bool repeated =
            manyNames ? !manyNames->insert(name).second
                      : std::any_of(earlierNames.begin(), earlierNames.end(),
                                    [name](const char* earlier) { return std::strcmp(earlier, name) == 0; });
        if (repeated) {
            notWellFormed("Attribute given twice", parsed, name);
        }
        if (!manyNames) {
            earlierNames.append(name);
        }
        checkAttributeValue(attribute, parsed);
    }
}

// Tally writes one attribute on most elements, which can repeat no other: names are compared only once
// there is a second. This runs for every element of the reply.
void checkAttributes(const pugi::xml_node& element, const ParsedReply& parsed) {
    const pugi::xml_attribute first = element.first_attribute();
    if (!first) {
        return;
    }
    checkAttributeValue(first, parsed);
    if (first.next_attribute()) {
        checkLaterAttributes(first, parsed);
    }
}

void checkTopLevel(const ParsedReply& parsed) {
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
}

void checkNode(const pugi::xml_node& node, pugi::xml_node_type type, const ParsedReply& parsed) {
    if (type == pugi::node_element) {
        checkAttributes(node, parsed);
        if (const char* text = node.value(); *text != '\0') {
            checkValue<inText>(text, parsed);
        }
    } else if (type == pugi::node_pcdata) {
        checkValue<inText>(node.value(), parsed);
    }
}

// One walk in document order checks every node and indexes the elements the parser asked for. pugixml's
// own traversal moves through the tree without a call for each step and without recursing, so deeply
// nested input cannot exhaust the stack. An element is left once the walk reaches a node at its depth or
// above, or the end, before that node is checked.
class CheckingWalk final : public pugi::xml_tree_walker {
public:
    explicit CheckingWalk(ParsedReply& parsed)
        : parsed(parsed) {}

    bool for_each(pugi::xml_node& node) override {
        const auto nodeDepth = static_cast<std::size_t>(depth());
        parsed.index.leaveFrom(nodeDepth);
        const pugi::xml_node_type type = node.type();
        checkNode(node, type, parsed);
        if (type == pugi::node_element) {
            parsed.index.enter(node, nodeDepth);
        }
        return true;
    }

    bool end(pugi::xml_node&) override {
        parsed.index.leaveFrom(0);
        return true;
    }

private:
    ParsedReply& parsed;
};

void checkAndIndex(ParsedReply& parsed) {
    checkTopLevel(parsed);
    CheckingWalk walk(parsed);
    parsed.document.traverse(walk);
}

// The UTF-8 text below the node, untrimmed: the one piece where it stands in the reply when there is only
// one, which is how Tally writes a field; otherwise every piece joined in storage.
// The text an element begins with is its own value; the rest of its text follows in its children, each
// element's own value coming before what is below it.
std::string_view rawText(const pugi::xml_node& node, std::string& storage) {
    const pugi::xml_node first = node.first_child();
    const std::string_view own = node.value();
    if (!first) {
        return own.empty() ? std::string_view() : own;
    }
    const bool onePiece = own.empty() &&
                          (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) &&
                          !first.next_sibling();
    if (onePiece) {
        return first.value();
    }
    storage += own;
    for (pugi::xml_node current = first; current; current = nextBelow(current, node)) {
        storage += current.value();
    }
    return storage;
}

bool isRegexSpace(QChar character) {
    return character == QLatin1Char(' ') ||
           (character >= QLatin1Char('\t') && character <= QLatin1Char('\r'));
}

qsizetype skipRegexSpace(QStringView text, qsizetype at) {
    while (at < text.size() && isRegexSpace(text[at])) {
        ++at;
    }
    return at;
}

qsizetype skipDigits(QStringView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at])) {
        ++at;
    }
    return at;
}

} // namespace

ElementIndex::ElementIndex(std::initializer_list<std::string_view> indexedNames, RecordReader reader)
    : names(indexedNames)
    , reader(std::move(reader)) {
    for (const std::string_view name : names) {
        firstCharacters.set(static_cast<unsigned char>(name.front()));
    }
    if (this->reader.read) {
        recordName = nameIndex(this->reader.name);
    }
}

void ElementIndex::enterNamed(const pugi::xml_node& element, const char* elementName, std::size_t depth) {
    if (const std::optional<std::size_t> name = nameIndex(elementName)) {
        open.push_back(OpenEntry{.position = entries.size(), .depth = depth});
        entries.push_back(Entry{.element = element, .name = *name, .end = 0});
        if (name == recordName) {
            ++openRecords;
        }
    }
}

void ElementIndex::leaveInnermost() {
    const std::size_t position = open.back().position;
    open.pop_back();
    entries[position].end = entries.size();
    if (entries[position].name == recordName) {
        completeRecord(position);
    }
}

// A record inside another of the same name is complete before the one around it; records are read in
// document order once the outermost is complete.
void ElementIndex::completeRecord(std::size_t position) {
    completedRecords.push_back(position);
    if (--openRecords > 0) {
        return;
    }
    std::sort(completedRecords.begin(), completedRecords.end());
    for (const std::size_t record : completedRecords) {
        reader.read(*this, record, entries[record].element);
    }
    completedRecords.clear();
}

std::optional<std::size_t> ElementIndex::nameIndex(std::string_view name) const {
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - names.begin());
}

std::optional<std::size_t> ElementIndex::nameIndex(const char* name) const {
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (isNamed(name, names[index])) {
            return index;
        }
    }
    return std::nullopt;
}

namespace {

std::unique_ptr<ParsedReply> parsed(QByteArray reply, std::initializer_list<std::string_view> indexedNames,
                                    RecordReader reader) {
    auto parsed = std::make_unique<ParsedReply>(std::move(reply), indexedNames, std::move(reader));
    TallyClient::cleanInPlace(parsed->text);
    const pugi::xml_parse_result result = parsed->document.load_buffer_inplace(
        parsed->text.data(), static_cast<size_t>(parsed->text.size()), parseOptions, pugi::encoding_utf8);
    if (!result) {
        throw ParseFailure(QStringLiteral("%1 at offset %2")
                               .arg(QString::fromUtf8(result.description()))
                               .arg(static_cast<qint64>(result.offset)));
    }
    checkAndIndex(*parsed);
    return parsed;
}

} // namespace

std::unique_ptr<ParsedReply> parseReply(QByteArray reply,
                                        std::initializer_list<std::string_view> indexedNames) {
    return parsed(std::move(reply), indexedNames, RecordReader{});
}

void readRecords(QByteArray reply, std::initializer_list<std::string_view> indexedNames,
                 RecordReader reader) {
    static_cast<void>(parsed(std::move(reply), indexedNames, std::move(reader)));
}

// Tally writes its tags in ASCII upper case without a prefix: such a name is its own key and is not
// copied.
TagKey::TagKey(const char* name) {
    const char* local = name;
    bool plain = true;
    bool ascii = true;
    const char* at = name;
    for (; *at; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte == ':') {
            local = at + 1;
            plain = true;
            ascii = true;
        } else if (byte >= 0x80) {
            plain = false;
            ascii = false;
        } else if (byte >= 'a' && byte <= 'z') {
            plain = false;
        }
    }
    const QByteArrayView localView(local, at - local);
    if (plain) {
        key = std::string_view(localView.data(), static_cast<std::size_t>(localView.size()));
        isWholeName = local == name;
        return;
    }
    // Only the ASCII letters change in an ASCII name; any other name is converted as Unicode text.
    converted = ascii ? localView.toByteArray().toUpper() : QString::fromUtf8(localView).toUpper().toUtf8();
    key = std::string_view(converted.constData(), static_cast<std::size_t>(converted.size()));
}

namespace {

QString decodedText(std::string_view raw) {
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())).trimmed();
}

} // namespace

QString textOf(const pugi::xml_node& node) {
    std::string storage;
    return decodedText(rawText(node, storage));
}

QString textOr(const pugi::xml_node& element) {
    return element ? textOf(element) : QString();
}

// Only a text that stands in the reply as one piece is kept: its key points into the reply, which outlives
// the parse; text joined from pieces is decoded on its own.
QString SharedTexts::textOr(const pugi::xml_node& element) {
    if (!element) {
        return {};
    }
    std::string storage;
    const std::string_view raw = rawText(element, storage);
    if (!storage.empty()) {
        return decodedText(raw);
    }
    const auto [found, added] = decoded.try_emplace(raw);
    if (added) {
        found->second = decodedText(raw);
    }
    return found->second;
}

// An empty text is not shared: it takes no allocation, and a null one stays null.
QString SharedTexts::shared(QStringView text) {
    if (text.isEmpty()) {
        return text.toString();
    }
    const auto found = units.find(text);
    if (found != units.end()) {
        return *found;
    }
    return *units.insert(text.toString()).first;
}

std::optional<QString> child(const pugi::xml_node& element, const char* tag) {
    const pugi::xml_node found = childElements(element, TagSet<1>(std::array<std::string_view, 1>{tag}))[0];
    if (!found) {
        return std::nullopt;
    }
    return textOf(found);
}

// In ASCII, the white space that trimming removes is the space and the characters from tab to carriage
// return, so plain text is trimmed before it is widened.
RuleText::RuleText(const pugi::xml_node& element)
    : present(element) {
    if (!present) {
        return;
    }
    std::string_view bytes = rawText(element, pieces);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    if (!ascii) {
        decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
        trimmed = QStringView(decoded).trimmed();
        return;
    }
    const auto isSpace = [](char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); };
    while (!bytes.empty() && isSpace(bytes.front())) {
        bytes.remove_prefix(1);
    }
    while (!bytes.empty() && isSpace(bytes.back())) {
        bytes.remove_suffix(1);
    }
    widened.resize(static_cast<qsizetype>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), widened.begin());
    trimmed = QStringView(widened.constData(), widened.size());
}

std::optional<QStringView> RuleText::text() const {
    if (!present) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QDate> date(std::optional<QStringView> value) {
    if (!value) {
        return std::nullopt;
    }
    const QStringView digits = value->trimmed();
    if (digits.size() != 8 || !std::all_of(digits.begin(), digits.end(), isAsciiDigit)) {
        return std::nullopt;
    }
    const auto number = [&digits](qsizetype from, qsizetype count) {
        int value = 0;
        for (const QChar digit : digits.mid(from, count)) {
            value = value * 10 + (digit.unicode() - u'0');
        }
        return value;
    };
    return calendar::makeDate(number(0, 4), number(4, 2), number(6, 2));
}

qint64 wholeNumber(std::optional<QStringView> value) {
    const QStringView digits = value.value_or(QStringView()).trimmed();
    qsizetype start = 0;
    if (!digits.isEmpty() && (digits.front() == QLatin1Char('-') || digits.front() == QLatin1Char('+'))) {
        start = 1;
    }
    if (digits.size() == start || !std::all_of(digits.begin() + start, digits.end(), isAsciiDigit)) {
        return 0;
    }
    // Eighteen digits cannot overflow and are read here; only longer numbers go to from_chars, which
    // reports their overflow.
    constexpr qsizetype digitsThatFit = 18;
    if (digits.size() - start <= digitsThatFit) {
        qint64 number = 0;
        for (const QChar digit : digits.mid(start)) {
            number = number * 10 + (digit.unicode() - u'0');
        }
        return digits.front() == QLatin1Char('-') ? -number : number;
    }
    // Only ASCII digits are left to read: a sign that from_chars takes, and the digits, whose overflow it
    // reports.
    std::string ascii;
    for (const QChar character : digits.mid(digits.front() == QLatin1Char('+') ? 1 : 0)) {
        ascii.push_back(static_cast<char>(character.unicode()));
    }
    qint64 number = 0;
    const auto [stop, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
    return error == std::errc() && stop == ascii.data() + ascii.size() ? number : 0;
}

// The commas are removed before the text is trimmed and matched, so the reading passes over them wherever
// they stand instead of making a copy without them.
std::optional<double> amount(std::optional<QStringView> value) {
    if (!value) {
        return std::nullopt;
    }
    const QStringView text = *value;
    const auto isComma = [&text](qsizetype at) { return at < text.size() && text[at] == QLatin1Char(','); };
    const auto skipDigitsAndCommas = [&text, &isComma](qsizetype at) {
        while (isComma(at) || (at < text.size() && isAsciiDigit(text[at]))) {
            ++at;
        }
        return at;
    };
    qsizetype start = 0;
    while (isComma(start) || (start < text.size() && text[start].isSpace())) {
        ++start;
    }
    qsizetype at = start;
    if (at < text.size() && text[at] == QLatin1Char('-')) {
        ++at;
    }
    const qsizetype digitsStart = at;
    at = skipDigitsAndCommas(at);
    if (at == digitsStart || !std::any_of(text.begin() + digitsStart, text.begin() + at, isAsciiDigit)) {
        return std::nullopt;
    }
    if (at < text.size() && text[at] == QLatin1Char('.')) {
        qsizetype fraction = at + 1;
        while (isComma(fraction)) {
            ++fraction;
        }
        if (fraction < text.size() && isAsciiDigit(text[fraction])) {
            at = skipDigitsAndCommas(fraction);
        }
    }
    return readDouble(text.mid(start, at - start));
}

// What the expression "^\s*(-?[\d,]*\.?\d+)\s*[/ ]?\s*(.*)\z" matches, without building one for
// every inventory line. Its "\s" and "\d" are ASCII, and its "." stops at a line feed. The number is the
// longest start of the form the expression's backtracking finds first; when the text after it cannot be
// the unit, no shorter number helps, since the line feed stays in what follows.
std::optional<QuantityView> quantityIn(std::optional<QStringView> value) {
    const QStringView text = value.value_or(QStringView());
    const qsizetype numberStart = skipRegexSpace(text, 0);
    qsizetype at = numberStart;
    if (at < text.size() && text[at] == QLatin1Char('-')) {
        ++at;
    }
    qsizetype run = at;
    while (run < text.size() && (isAsciiDigit(text[run]) || text[run] == QLatin1Char(','))) {
        ++run;
    }
    qsizetype numberEnd = run;
    if (run + 1 < text.size() && text[run] == QLatin1Char('.') && isAsciiDigit(text[run + 1])) {
        numberEnd = skipDigits(text, run + 2);
    } else {
        while (numberEnd > at && !isAsciiDigit(text[numberEnd - 1])) {
            --numberEnd;
        }
        if (numberEnd == at) {
            return std::nullopt;
        }
    }
    qsizetype unitStart = skipRegexSpace(text, numberEnd);
    if (unitStart < text.size() && text[unitStart] == QLatin1Char('/')) {
        ++unitStart;
    }
    const QStringView unit = text.mid(skipRegexSpace(text, unitStart));
    if (unit.contains(QLatin1Char('\n'))) {
        return std::nullopt;
    }
    const std::optional<double> parsed = readDouble(text.mid(numberStart, numberEnd - numberStart));
    if (!parsed) {
        return std::nullopt;
    }
    return QuantityView{.number = *parsed, .unit = unit.trimmed()};
}

std::optional<Quantity> quantity(std::optional<QStringView> value) {
    const std::optional<QuantityView> read = quantityIn(value);
    if (!read) {
        return std::nullopt;
    }
    return Quantity{.number = read->number, .unit = read->unit.toString()};
}

// What "^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\z" matches on the trimmed text, with ASCII digits.
std::optional<double> decimal(QStringView value) {
    const QStringView trimmed = value.trimmed();
    qsizetype at = 0;
    if (at < trimmed.size() && (trimmed[at] == QLatin1Char('+') || trimmed[at] == QLatin1Char('-'))) {
        ++at;
    }
    const qsizetype integerStart = at;
    at = skipDigits(trimmed, at);
    const bool integerDigits = at > integerStart;
    if (at < trimmed.size() && trimmed[at] == QLatin1Char('.')) {
        const qsizetype fractionStart = at + 1;
        at = skipDigits(trimmed, fractionStart);
        if (!integerDigits && at == fractionStart) {
            return std::nullopt;
        }
    } else if (!integerDigits) {
        return std::nullopt;
    }
    if (at < trimmed.size() && (trimmed[at] == QLatin1Char('e') || trimmed[at] == QLatin1Char('E'))) {
        ++at;
        if (at < trimmed.size() && (trimmed[at] == QLatin1Char('+') || trimmed[at] == QLatin1Char('-'))) {
            ++at;
        }
        const qsizetype exponentStart = at;
        at = skipDigits(trimmed, at);
        if (at == exponentStart) {
            return std::nullopt;
        }
    }
    if (at != trimmed.size()) {
        return std::nullopt;
    }
    return readDouble(trimmed);
}

// Only the ASCII letters have "y", "e" or "s" as their lower case, so the comparison needs no conversion
// of the whole text.
bool yes(std::optional<QStringView> value) {
    const QStringView text = value.value_or(QStringView());
    const auto lower = [](QChar character) {
        const char16_t code = character.unicode();
        return code >= u'A' && code <= u'Z' ? static_cast<char16_t>(code - u'A' + u'a') : code;
    };
    return text.size() == 3 && lower(text[0]) == u'y' && lower(text[1]) == u'e' && lower(text[2]) == u's';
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
