#pragma once

#include <QByteArray>
#include <QDate>
#include <QHashFunctions>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <pugixml.hpp>

#include <array>
#include <bit>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The reading rules that every parser of a Tally reply shares.
namespace tally {

class ElementIndex;

// How a parser reads its records: every element of one of the indexed names, each as soon as the walk that
// checks the reply has passed everything below it, while that part of the reply is still in the cache. A
// reply that turns out not to be well-formed further on still fails as a whole, so the records read before
// are never seen. read gets the element's position in the index.
struct RecordReader {
    std::string_view name;
    std::function<void(const ElementIndex& index, std::size_t position, const pugi::xml_node& element)> read;
};

// The elements of a reply with the names a parser asked for, in document order. Each entry knows where
// the entries below it end, so that finding every element of a name below an indexed element is a scan
// of its own entries rather than a walk over its subtree. Built while the reply is checked.
class ElementIndex {
public:
    ElementIndex(std::initializer_list<std::string_view> indexedNames, RecordReader reader);

    // Called by the walk over the document for every element, with its depth below the document: it is
    // entered before everything below it. Leaving from a depth leaves every element entered at that depth
    // or deeper; the walk leaves from a node's depth before it enters the node, and from 0 at the end.
    // Most elements are settled by the first letter of their name, without a call.
    void enter(const pugi::xml_node& element, std::size_t depth) {
        if (names.empty()) {
            return;
        }
        const char* elementName = element.name();
        if (firstCharacters[static_cast<unsigned char>(elementName[0])]) {
            enterNamed(element, elementName, depth);
        }
    }
    void leaveFrom(std::size_t depth) {
        while (!open.empty() && open.back().depth >= depth) {
            leaveInnermost();
        }
    }

    // Every indexed element named so, in the whole document or below the entry at position, in document
    // order. visit gets the entry's position and its element.
    template <typename Visit>
    void forEach(std::string_view name, Visit&& visit) const {
        visitRange(0, entries.size(), name, visit);
    }
    template <typename Visit>
    void forEachBelow(std::size_t position, std::string_view name, Visit&& visit) const {
        visitRange(position + 1, entries[position].end, name, visit);
    }

private:
    struct Entry {
        pugi::xml_node element;
        std::size_t name = 0;
        std::size_t end = 0;
    };
    [[nodiscard]] std::optional<std::size_t> nameIndex(std::string_view name) const;
    [[nodiscard]] std::optional<std::size_t> nameIndex(const char* name) const;
    void enterNamed(const pugi::xml_node& element, const char* elementName, std::size_t depth);
    void leaveInnermost();
    void completeRecord(std::size_t position);
    template <typename Visit>
    void visitRange(std::size_t begin, std::size_t end, std::string_view name, Visit& visit) const {
        const std::optional<std::size_t> wanted = nameIndex(name);
        for (std::size_t position = begin; wanted && position < end; ++position) {
            if (entries[position].name == *wanted) {
                visit(position, entries[position].element);
            }
        }
    }

    std::vector<std::string_view> names;
    std::bitset<256> firstCharacters;
    struct OpenEntry {
        std::size_t position = 0;
        std::size_t depth = 0;
    };
    std::vector<Entry> entries;
    std::vector<OpenEntry> open;
    RecordReader reader;
    std::optional<std::size_t> recordName;
    std::size_t openRecords = 0;
    std::vector<std::size_t> completedRecords;
};

// A reply cleaned and parsed in its own buffer; the document points into text, so both live together.
struct ParsedReply {
    ParsedReply(QByteArray reply, std::initializer_list<std::string_view> indexedNames, RecordReader reader)
        : text(std::move(reply))
        , index(indexedNames, std::move(reader)) {}
    QByteArray text;
    pugi::xml_document document;
    ElementIndex index;
};

// Cleans the reply and parses it, indexing the elements with the given names. Throws ParseFailure with the
// parser's description when the cleaned reply is not well-formed XML. A reply handed over whole (moved in)
// is cleaned and parsed where it stands, without a copy.
[[nodiscard]] std::unique_ptr<ParsedReply>
parseReply(QByteArray reply, std::initializer_list<std::string_view> indexedNames = {});
// The same, reading the records as the reply is checked; the document and the reply are freed as soon as
// the last record is read.
void readRecords(QByteArray reply, std::initializer_list<std::string_view> indexedNames, RecordReader reader);

// The first direct child element whose local name in upper case is tag (tag is upper case): its text
// below, entities resolved, trimmed. Absent when there is no such child.
[[nodiscard]] std::optional<QString> child(const pugi::xml_node& element, const char* tag);
// All text below the node, trimmed.
[[nodiscard]] QString textOf(const pugi::xml_node& node);
// The text of the element, or empty text when the element is null.
[[nodiscard]] QString textOr(const pugi::xml_node& element);

// The texts that recur across a reply (ledger and item names, voucher types), each decoded once: every
// record holds the same shared QString instead of a copy of its own. Lives no longer than the parse.
class SharedTexts {
public:
    // What tally::textOr gives for the element.
    [[nodiscard]] QString textOr(const pugi::xml_node& element);
    // The text as a QString, shared with every earlier text equal to it: for the few units of measure
    // that every stock line names.
    [[nodiscard]] QString shared(QStringView text);

private:
    // Looks a QString up by a view of its characters, without building one.
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(QStringView text) const { return qHash(text); }
    };

    std::unordered_map<std::string_view, QString> decoded;
    std::unordered_set<QString, ViewHash, std::equal_to<>> units;
};

template <std::size_t Count>
class TagSet;

// Calls visit(tag position, child) for every direct child element whose local name in upper case is one
// of the tags, in document order.
template <std::size_t Count, typename Visit>
void forEachChild(const pugi::xml_node& element, const TagSet<Count>& tags, Visit&& visit);
// The first direct child element of each tag, found in one pass over the children; null where there is
// none. What child() reads for each tag.
template <std::size_t Count>
[[nodiscard]] std::array<pugi::xml_node, Count> childElements(const pugi::xml_node& element,
                                                              const TagSet<Count>& tags);

// The text of an element as the number, date and flag rules read it: trimmed, absent when the element is
// null. Tally writes these short and in ASCII, so such text is widened into a buffer of its own instead of
// a QString on the heap; anything else is decoded exactly as textOf decodes it.
class RuleText {
public:
    explicit RuleText(const pugi::xml_node& element);
    RuleText(const RuleText&) = delete;
    RuleText& operator=(const RuleText&) = delete;
    [[nodiscard]] std::optional<QStringView> text() const;

private:
    bool present = false;
    std::string pieces;
    QVarLengthArray<char16_t, 64> widened;
    QString decoded;
    QStringView trimmed;
};

// A rule applied to the element's text, as rule(child(...)) would apply it.
template <typename Rule>
[[nodiscard]] auto byRule(const pugi::xml_node& element, Rule&& rule) {
    const RuleText text(element);
    return rule(text.text());
}

// Eight digits, year, month and day, built with roll-over; absent otherwise.
[[nodiscard]] std::optional<QDate> date(std::optional<QStringView> value);
// An optional sign and digits, trimmed; 0 otherwise.
[[nodiscard]] qint64 wholeNumber(std::optional<QStringView> value);
// The leading number of the text after removing "," and trimming; absent when there is none.
[[nodiscard]] std::optional<double> amount(std::optional<QStringView> value);

struct Quantity {
    double number = 0.0;
    QString unit;
};
// A number with an optional unit after a space or a slash ("10 Nos", "150.00/Nos").
[[nodiscard]] std::optional<Quantity> quantity(std::optional<QStringView> value);
// The same, with the unit a view into the text, for a reader that keeps only some units.
struct QuantityView {
    double number = 0.0;
    QStringView unit;
};
[[nodiscard]] std::optional<QuantityView> quantityIn(std::optional<QStringView> value);
// A whole text read as a decimal number, without thousands separators.
[[nodiscard]] std::optional<double> decimal(QStringView value);
// The text in lower case is "yes".
[[nodiscard]] bool yes(std::optional<QStringView> value);
// The NAME attribute untrimmed, else the NAME child, else empty.
[[nodiscard]] QString name(const pugi::xml_node& element);
// Empty for absent text and for "Primary".
[[nodiscard]] QString parentName(const std::optional<QString>& value);
// Empty text becomes absent.
[[nodiscard]] std::optional<QString> nonEmpty(const std::optional<QString>& value);

// Whether the element's name is exactly wanted. The names compared have passed a check of their first
// letter and are most often equal, so the library's comparison, which takes many characters at a time,
// beats a loop over them. It stops at the end of a shorter name, and past an equal start the name is
// known to go on.
[[nodiscard]] inline bool isNamed(const char* name, std::string_view wanted) {
    return std::strncmp(name, wanted.data(), wanted.size()) == 0 && name[wanted.size()] == '\0';
}

// The local name of an element in upper case, as the rules compare it with a tag.
class TagKey {
public:
    explicit TagKey(const char* name);
    [[nodiscard]] std::string_view text() const { return key; }
    // Whether the key is the name as it stands: then comparing the name is comparing the key.
    [[nodiscard]] bool isName() const { return isWholeName; }

private:
    std::string_view key;
    QByteArray converted;
    bool isWholeName = false;
};

// Tags that element names are compared with, by their local name in upper case. Most names in a reply
// are written as their tag, or start with a letter that no tag starts with; both are settled on the name as
// it stands, and an upper-case key is made only for a name that may become a tag by it.
template <std::size_t Count>
class TagSet {
    static_assert(Count <= 32, "the tags starting with each letter are kept as bits of a 32-bit mask");

public:
    constexpr explicit TagSet(std::array<std::string_view, Count> tags)
        : tags(tags) {
        for (std::size_t tag = 0; tag < Count; ++tag) {
            startingWith[static_cast<unsigned char>(tags[tag].front())] |= std::uint32_t(1) << tag;
        }
    }

    // The position of the tag that the element's name stands for, or Count. Only the tags that start with
    // the name's first letter are compared with it.
    [[nodiscard]] std::size_t find(const char* name) const {
        const auto first = static_cast<unsigned char>(name[0]);
        for (std::uint32_t candidates = first < 0x80 ? startingWith[first] : 0; candidates != 0;
             candidates &= candidates - 1) {
            const auto tag = static_cast<std::size_t>(std::countr_zero(candidates));
            if (isNamed(name, tags[tag])) {
                return tag;
            }
        }
        const char* colon = std::strrchr(name, ':');
        const auto localFirst = static_cast<unsigned char>(colon ? colon[1] : name[0]);
        const auto upperFirst = localFirst >= 'a' && localFirst <= 'z' ? localFirst - 'a' + 'A' : localFirst;
        if (localFirst < 0x80 && startingWith[upperFirst] == 0) {
            return Count;
        }
        const TagKey key(name);
        if (key.isName()) {
            return Count;
        }
        for (std::size_t tag = 0; tag < Count; ++tag) {
            if (key.text() == tags[tag]) {
                return tag;
            }
        }
        return Count;
    }

private:
    std::array<std::string_view, Count> tags;
    std::array<std::uint32_t, 0x80> startingWith{};
};

template <std::size_t Count, typename Visit>
void forEachChild(const pugi::xml_node& element, const TagSet<Count>& tags, Visit&& visit) {
    for (pugi::xml_node node = element.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        const std::size_t tag = tags.find(node.name());
        if (tag < Count) {
            visit(tag, node);
        }
    }
}

template <std::size_t Count>
std::array<pugi::xml_node, Count> childElements(const pugi::xml_node& element, const TagSet<Count>& tags) {
    std::array<pugi::xml_node, Count> found{};
    forEachChild(element, tags, [&found](std::size_t tag, const pugi::xml_node& node) {
        if (!found[tag]) {
            found[tag] = node;
        }
    });
    return found;
}

} // namespace tally
