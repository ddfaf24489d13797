#pragma once

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tallysim {

// What a request envelope asks for, read the way Tally reads it: element names in any case, static
// variables by name, a collection defined in the request's own TDL with its fetch list, filters and the
// formulae they name.
struct Envelope {
    std::string request; // TALLYREQUEST: "Export", "Import Data", ...
    std::string type;    // Collection, Function, Data, Object
    std::string id;
    std::map<std::string, std::string> variables; // upper-case names, trimmed values

    // The collection of the request's TDL whose NAME is the id, when there is one.
    bool hasCollection = false;
    std::string collectionType;
    std::optional<std::string> fetch; // absent when the collection names no fetch list
    std::vector<std::string> filters;
    std::map<std::string, std::string> formulae; // by upper-case name

    // The whole document, for the import data.
    std::shared_ptr<pugi::xml_document> document;
    pugi::xml_node requestData; // REQUESTDATA of an import

    [[nodiscard]] std::optional<std::string> variable(const std::string& upperName) const;
};

// Absent when the text is not a well-formed XML document with an ENVELOPE.
[[nodiscard]] std::optional<Envelope> readEnvelope(const std::string& body);

// Helpers for walking Tally's XML without regard to the case of element names.
[[nodiscard]] std::string upper(std::string text);
[[nodiscard]] std::string trimmed(const std::string& text);
[[nodiscard]] pugi::xml_node childNamed(pugi::xml_node node, const std::string& upperName);
[[nodiscard]] std::string childText(pugi::xml_node node, const std::string& upperName);
[[nodiscard]] std::string textOf(pugi::xml_node node);

} // namespace tallysim
