#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <pugixml.hpp>

#include <cstring>
#include <memory>
#include <optional>

// The reading rules that every parser of a Tally reply shares.
namespace tally {

// A reply cleaned and parsed; the document points into text, so both live together.
struct ParsedReply {
    QByteArray text;
    pugi::xml_document document;
};

// Cleans the reply and parses it. Throws ParseFailure with the parser's description when the cleaned
// reply is not well-formed XML.
[[nodiscard]] std::unique_ptr<ParsedReply> parseReply(QByteArrayView reply);

// Every element named exactly so below the node, in document order.
template <typename Visit>
void forEachElement(const pugi::xml_node& root, const char* name, Visit&& visit);

// The first direct child element whose local name in upper case is tag (tag is upper case): its text
// below, entities resolved, trimmed. Absent when there is no such child.
[[nodiscard]] std::optional<QString> child(const pugi::xml_node& element, const char* tag);
[[nodiscard]] pugi::xml_node childElement(const pugi::xml_node& element, const char* tag);
// Whether the node's local name in upper case is tag.
[[nodiscard]] bool hasLocalName(const pugi::xml_node& node, const char* tag);
// All text below the node, trimmed.
[[nodiscard]] QString textOf(const pugi::xml_node& node);

// Eight digits, year, month and day, built with roll-over; absent otherwise.
[[nodiscard]] std::optional<QDate> date(const std::optional<QString>& value);
// An optional sign and digits, trimmed; 0 otherwise.
[[nodiscard]] qint64 wholeNumber(const std::optional<QString>& value);
// The leading number of the text after removing "," and trimming; absent when there is none.
[[nodiscard]] std::optional<double> amount(const std::optional<QString>& value);

struct Quantity {
    double number = 0.0;
    QString unit;
};
// A number with an optional unit after a space or a slash ("10 Nos", "150.00/Nos").
[[nodiscard]] std::optional<Quantity> quantity(const std::optional<QString>& value);
// A whole text read as a decimal number, without thousands separators.
[[nodiscard]] std::optional<double> decimal(const QString& value);
// The text in lower case is "yes".
[[nodiscard]] bool yes(const std::optional<QString>& value);
// The NAME attribute untrimmed, else the NAME child, else empty.
[[nodiscard]] QString name(const pugi::xml_node& element);
// Empty for absent text and for "Primary".
[[nodiscard]] QString parentName(const std::optional<QString>& value);
// Empty text becomes absent.
[[nodiscard]] std::optional<QString> nonEmpty(const std::optional<QString>& value);

template <typename Visit>
void forEachElement(const pugi::xml_node& root, const char* name, Visit&& visit) {
    struct Walker : pugi::xml_tree_walker {
        const char* wanted;
        Visit& callback;
        Walker(const char* wantedName, Visit& visitor)
            : wanted(wantedName)
            , callback(visitor) {}
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_element && std::strcmp(node.name(), wanted) == 0) {
                callback(node);
            }
            return true;
        }
    };
    Walker walker(name, visit);
    pugi::xml_node start = root;
    start.traverse(walker);
}

} // namespace tally
