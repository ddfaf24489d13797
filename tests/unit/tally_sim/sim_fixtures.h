#pragma once

#include "tally_sim/company_model.h"

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace simtest {

// A small company whose every voucher is known by heart: a sales invoice with inventory and tax, a receipt
// settling it in two parts, an accounting-mode sale, a journal, a cancelled and an optional voucher, and
// one voucher edited later (its AlterID is the highest although its date is early).
[[nodiscard]] tallysim::Company smallCompany();
inline constexpr const char* smallName = "O'Brien & Sons";

// A collection export envelope written the way a client of Tally writes one; formulae are pairs of a
// name and an expression (already escaped for element text), each also named as a FILTER.
struct Export {
    std::string company{}; // empty: no SVCURRENTCOMPANY
    std::string type{};    // Group, Ledger, StockItem, Voucher, Company
    std::string fetch{};   // empty: no FETCH element
    std::vector<std::pair<std::string, std::string>> formulae{};
    std::string from{}; // SVFROMDATE text, empty for none
    std::string to{};
    std::string id = "Coll";
};
[[nodiscard]] std::string exportEnvelope(const Export& request);

// An "Import Data" envelope around the given TALLYMESSAGE content.
[[nodiscard]] std::string importEnvelope(const std::string& company, const std::string& report,
                                         const std::string& objects, const std::string& importDups = "");

// The reply parsed as XML; a failure to parse fails the calling test.
[[nodiscard]] pugi::xml_document parsed(const std::string& reply);

// The text of the first element of that name in the document, or "(none)".
[[nodiscard]] std::string firstText(const pugi::xml_document& document, const char* name);

// The values of every element of that name, in document order.
[[nodiscard]] std::vector<std::string> allTexts(const pugi::xml_document& document, const char* name);

} // namespace simtest
