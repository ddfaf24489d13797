/*
 * Parses a request body into an Envelope through pugixml and supplies the small XML helpers that
 * this takes. readEnvelope fills the header fields first, because readTdl picks the collection by
 * comparing its NAME with the id found there. Element names are compared in upper case, and the
 * keys of variables and formulae are stored that way, so lookups must use upper-case names. Absent
 * elements give null nodes, which pugixml lets the code walk further, so a partial request ends in
 * empty fields.
 */
#include "envelope.h"

#include <cctype>
#include <functional>

namespace tallysim {

std::string upper(std::string text) {
    // The cast matters because toupper is undefined for a negative char, which bytes above 127 are
    // where char is signed.
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The caller passes the name already in upper case; only the element's own name is converted. The
// first match wins, and a null node comes back when there is none.
pugi::xml_node childNamed(pugi::xml_node node, const std::string& upperName) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && upper(child.name()) == upperName) {
            return child;
        }
    }
    return {};
}

std::string textOf(pugi::xml_node node) {
    std::string out;
    // A std::function lets the lambda call itself for nested elements. Text and CDATA are joined
    // in document order, so an element holding x, then a child holding y, gives xy.
    const std::function<void(pugi::xml_node)> gather = [&](pugi::xml_node n) {
        for (pugi::xml_node child = n.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                out += child.value();
            } else if (child.type() == pugi::node_element) {
                gather(child);
            }
        }
    };
    gather(node);
    return trimmed(out);
}

std::string childText(pugi::xml_node node, const std::string& upperName) {
    return textOf(childNamed(node, upperName));
}

std::optional<std::string> Envelope::variable(const std::string& upperName) const {
    const auto found = variables.find(upperName);
    if (found == variables.end()) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

void readVariables(pugi::xml_node staticVariables, Envelope& envelope) {
    for (pugi::xml_node v = staticVariables.first_child(); v; v = v.next_sibling()) {
        if (v.type() == pugi::node_element) {
            // A repeated name overwrites the earlier value, so the order of the readVariables
            // calls in readEnvelope decides which section wins.
            envelope.variables[upper(v.name())] = textOf(v);
        }
    }
}

// Finds the TDL collection named by the request's id and the formulae defined beside it.
void readTdl(pugi::xml_node tdlMessage, Envelope& envelope) {
    for (pugi::xml_node n = tdlMessage.first_child(); n; n = n.next_sibling()) {
        const std::string name = upper(n.name());
        if (name == "SYSTEM" && upper(n.attribute("TYPE").value()) == "FORMULAE") {
            envelope.formulae[upper(trimmed(n.attribute("NAME").value()))] = textOf(n);
        } else if (name == "COLLECTION" &&
                   upper(trimmed(n.attribute("NAME").value())) == upper(envelope.id)) {
            envelope.hasCollection = true;
            envelope.collectionType = childText(n, "TYPE");
            if (pugi::xml_node fetch = childNamed(n, "FETCH")) {
                envelope.fetch = textOf(fetch);
            }
            for (pugi::xml_node f = n.first_child(); f; f = f.next_sibling()) {
                if (upper(f.name()) != "FILTER" && upper(f.name()) != "FILTERS") {
                    continue;
                }
                std::string list = textOf(f);
                std::size_t start = 0;
                while (start <= list.size()) {
                    const std::size_t comma = list.find(',', start);
                    // With no further comma, npos minus start is a count past the end, which
                    // substr cuts to what remains. For "A, ,b" the items are A, an empty one that
                    // is skipped, and b, stored as B.
                    const std::string item = trimmed(list.substr(start, comma - start));
                    if (!item.empty()) {
                        envelope.filters.push_back(upper(item));
                    }
                    if (comma == std::string::npos) {
                        break;
                    }
                    start = comma + 1;
                }
            }
        }
    }
}

} // namespace

std::optional<Envelope> readEnvelope(const std::string& body) {
    auto document = std::make_shared<pugi::xml_document>();
    if (!document->load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return std::nullopt;
    }
    pugi::xml_node root = document->document_element();
    if (upper(root.name()) != "ENVELOPE") {
        return std::nullopt;
    }
    Envelope envelope;
    // requestData is only a handle into this document, so the envelope shares ownership to keep
    // the node valid after the function returns.
    envelope.document = document;
    const pugi::xml_node header = childNamed(root, "HEADER");
    envelope.request = childText(header, "TALLYREQUEST");
    envelope.type = childText(header, "TYPE");
    envelope.id = childText(header, "ID");

    const pugi::xml_node bodyNode = childNamed(root, "BODY");
    if (const pugi::xml_node desc = childNamed(bodyNode, "DESC")) {
        readVariables(childNamed(desc, "STATICVARIABLES"), envelope);
        readTdl(childNamed(childNamed(desc, "TDL"), "TDLMESSAGE"), envelope);
    }
    for (const char* section : {"IMPORTDATA", "EXPORTDATA"}) {
        if (const pugi::xml_node data = childNamed(bodyNode, section)) {
            const pugi::xml_node requestDesc = childNamed(data, "REQUESTDESC");
            readVariables(childNamed(requestDesc, "STATICVARIABLES"), envelope);
            envelope.requestData = childNamed(data, "REQUESTDATA");
        }
    }
    return envelope;
}

} // namespace tallysim
