/*
 * Keeps a company's books in memory and turns them into JSON and back. Every new master or voucher
 * gets its identity from shared counters, and names are found through indexes that ignore case. In
 * memory, vouchers point to ledgers and items by position, while the saved form uses names.
 * Loading therefore has to restore the masters and rebuild the indexes before it can read a
 * voucher. Bad dates, unknown names and unreadable files are reported as exceptions.
 */
#include "company_model.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tallysim {

using nlohmann::json;

// Three decimals for units that are weighed or measured and none for the rest, whatever the case:
// "KG" gives 3 and "Nos" gives 0. A unit not listed here counts as whole pieces.
int unitDecimals(std::string_view unit) {
    const std::string key = nameKey(unit);
    return key == "kg" || key == "ltr" || key == "mtr" ? 3 : 0;
}

// The form in which names are compared and indexed. Only ASCII capitals are lowered, independent
// of locale; other bytes, such as those of UTF-8 letters, pass unchanged and must match exactly.
// Spaces are kept as well.
std::string nameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// Advances both counters, so each call uses up one master id and one alter id. The guid is the
// company's own followed by the master id in hex: id 26 ends in "-0000001a". The company guid must
// be set before the first call, since identities already handed out do not follow a later change.
Company::Identity Company::nextIdentity() {
    const std::int64_t masterId = ++lastMasterId;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08llx", static_cast<unsigned long long>(masterId));
    return Identity{guid + suffix, nextAlterId(), masterId};
}

Group& Company::addGroup(std::string groupName, std::string parent, bool reserved) {
    Identity id = nextIdentity();
    // Indexed before the push, while the size is still the position the group will take and
    // groupName has not yet been moved away. If the name exists already, emplace leaves the old
    // entry, so lookups keep finding the first group of that name.
    groupIndex.emplace(nameKey(groupName), static_cast<std::uint32_t>(groups.size()));
    groups.push_back(Group{std::move(groupName), std::move(parent), std::move(id.guid), id.alterId,
                           id.masterId, reserved});
    // The reference holds only until the next group is added, because the vector may then move its
    // contents. Keep the index for longer use; the other add functions follow the same rule.
    return groups.back();
}

// Overwrites whatever guid, alterId and masterId the caller put in the ledger; its other fields
// are taken as given. The parent group is not checked here.
Ledger& Company::addLedger(Ledger ledger) {
    Identity id = nextIdentity();
    ledger.guid = std::move(id.guid);
    ledger.alterId = id.alterId;
    ledger.masterId = id.masterId;
    ledgerIndex.emplace(nameKey(ledger.name), static_cast<std::uint32_t>(ledgers.size()));
    ledgers.push_back(std::move(ledger));
    return ledgers.back();
}

// Vouchers have no name index. Their ledger and item positions must already be valid for this
// company, as toJson later uses them without checking.
Voucher& Company::addVoucher(Voucher voucher) {
    Identity id = nextIdentity();
    voucher.guid = std::move(id.guid);
    voucher.alterId = id.alterId;
    voucher.masterId = id.masterId;
    vouchers.push_back(std::move(voucher));
    return vouchers.back();
}

StockItem& Company::addItem(std::string itemName, std::string unit) {
    Identity id = nextIdentity();
    itemIndex.emplace(nameKey(itemName), static_cast<std::uint32_t>(items.size()));
    items.push_back(
        StockItem{std::move(itemName), std::move(unit), std::move(id.guid), id.alterId, id.masterId});
    return items.back();
}

namespace {

// Shared by the three finders. An unknown name gives an empty result, not an error, so callers
// choose what it means: required, for example, turns it into an exception.
std::optional<std::uint32_t> lookUp(const std::unordered_map<std::string, std::uint32_t>& index,
                                    std::string_view name) {
    const auto found = index.find(nameKey(name));
    if (found == index.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

std::optional<std::uint32_t> Company::findGroup(std::string_view groupName) const {
    return lookUp(groupIndex, groupName);
}

std::optional<std::uint32_t> Company::findLedger(std::string_view ledgerName) const {
    return lookUp(ledgerIndex, ledgerName);
}

std::optional<std::uint32_t> Company::findItem(std::string_view itemName) const {
    return lookUp(itemIndex, itemName);
}

// Compares each type in turn, ignoring case; the list is short enough to do without an index.
bool Company::hasVoucherType(std::string_view typeName) const {
    const std::string key = nameKey(typeName);
    for (const std::string& type : voucherTypes) {
        if (nameKey(type) == key) {
            return true;
        }
    }
    return false;
}

// Needed whenever the lists are filled or renamed without the add functions, as fromJson does. For
// duplicate names the first position wins, just as when adding, so a rebuilt index answers the
// same way.
void Company::reindex() {
    groupIndex.clear();
    ledgerIndex.clear();
    itemIndex.clear();
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
        groupIndex.emplace(nameKey(groups[i].name), i);
    }
    for (std::uint32_t i = 0; i < ledgers.size(); ++i) {
        ledgerIndex.emplace(nameKey(ledgers[i].name), i);
    }
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        itemIndex.emplace(nameKey(items[i].name), i);
    }
}

// Adds 28 reserved groups: 15 at the top level with an empty parent, then 13 below them. Parents
// are linked by name only, so a parent's spelling in the second table must match the first.
void addTallyGroups(Company& company) {
    static const char* const primary[] = {
        "Branch / Divisions", "Capital Account", "Current Assets",    "Current Liabilities",
        "Direct Expenses",    "Direct Incomes",  "Fixed Assets",      "Indirect Expenses",
        "Indirect Incomes",   "Investments",     "Loans (Liability)", "Misc. Expenses (ASSET)",
        "Purchase Accounts",  "Sales Accounts",  "Suspense A/c"};
    static const char* const reserved[][2] = {
        {"Bank Accounts", "Current Assets"},         {"Bank OD A/c", "Loans (Liability)"},
        {"Cash-in-Hand", "Current Assets"},          {"Deposits (Asset)", "Current Assets"},
        {"Duties & Taxes", "Current Liabilities"},   {"Loans & Advances (Asset)", "Current Assets"},
        {"Provisions", "Current Liabilities"},       {"Reserves & Surplus", "Capital Account"},
        {"Secured Loans", "Loans (Liability)"},      {"Stock-in-Hand", "Current Assets"},
        {"Sundry Creditors", "Current Liabilities"}, {"Sundry Debtors", "Current Assets"},
        {"Unsecured Loans", "Loans (Liability)"}};
    for (const char* name : primary) {
        company.addGroup(name, "", true);
    }
    for (const auto& pair : reserved) {
        company.addGroup(pair[0], pair[1], true);
    }
}

std::vector<std::string> tallyVoucherTypes() {
    return {"Attendance",        "Contra",         "Credit Note",   "Debit Note",
            "Delivery Note",     "Journal",        "Memorandum",    "Payment",
            "Payroll",           "Physical Stock", "Purchase",      "Purchase Order",
            "Receipt",           "Receipt Note",   "Rejections In", "Rejections Out",
            "Reversing Journal", "Sales",          "Sales Order",   "Stock Journal"};
}

// The saved form

namespace {

// Amounts are saved as rupees with a fraction, so 1999 paise is written as 19.99. Whole paise are
// used everywhere else to keep sums exact.
double money(Paise paise) {
    return static_cast<double>(paise) / 100.0;
}
Paise paiseOf(const json& value) {
    // Rounds instead of cutting off: 19.99 * 100 comes to slightly less than 1999 in a double, and
    // a plain cast would lose a paisa.
    return std::llround(value.get<double>() * 100.0);
}
double quantityOf(Milli milli) {
    return static_cast<double>(milli) / 1000.0;
}
Milli milliOf(const json& value) {
    // Quantities go the same way with three decimals: 2.5 is read as 2500 thousandths.
    return std::llround(value.get<double>() * 1000.0);
}

// A missing key and an explicit null both read as an empty string, so optional fields can be left
// out of the file. A value of another type makes the JSON library throw.
std::string text(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? std::string() : found->get<std::string>();
}

// A missing key reads as 0. Unlike in text, a null is not accepted and throws, as it does in
// truth.
std::int64_t whole(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? 0 : found->get<std::int64_t>();
}

bool truth(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->get<bool>();
}

// An empty or malformed date stops the load with an exception, so a required date that is missing
// from the file ends up here as well.
Date dateOf(const std::string& ymd) {
    const auto date = Date::fromYmd(ymd);
    if (!date) {
        throw std::runtime_error("not an eight-digit date: " + ymd);
    }
    return *date;
}

// Unwraps a lookup, or fails with a message naming what was not found, for example "unknown ledger
// Cash". A voucher therefore never gets a made-up index.
std::uint32_t required(std::optional<std::uint32_t> index, const std::string& what) {
    if (!index) {
        throw std::runtime_error("unknown " + what);
    }
    return *index;
}

} // namespace

// Writes names in place of positions, so the saved file stays readable and does not depend on list
// order. For a company to come back the same, ledger and item names must be distinct even when
// case is ignored.
json Company::toJson() const {
    json out = json::object();
    out["name"] = name;
    out["guid"] = guid;
    out["startingFrom"] = startingFrom.ymd();
    out["booksFrom"] = booksFrom.ymd();
    // An end date that is not set is written as null, which fromJson reads back as not set.
    out["endingAt"] = endingAt ? json(endingAt->ymd()) : json();
    out["state"] = state;
    out["lastAlterId"] = lastAlterId;
    out["lastMasterId"] = lastMasterId;
    out["voucherTypes"] = voucherTypes;
    json& groupList = out["groups"] = json::array();
    for (const Group& g : groups) {
        groupList.push_back({{"name", g.name},
                             {"parent", g.parent},
                             {"guid", g.guid},
                             {"alterId", g.alterId},
                             {"masterId", g.masterId},
                             {"reserved", g.reserved}});
    }
    json& ledgerList = out["ledgers"] = json::array();
    for (const Ledger& l : ledgers) {
        ledgerList.push_back({{"name", l.name},
                              {"parent", l.parent},
                              {"guid", l.guid},
                              {"alterId", l.alterId},
                              {"masterId", l.masterId},
                              {"openingBalance", l.openingBalance ? json(money(*l.openingBalance)) : json()},
                              {"mailingName", l.mailingName},
                              {"address", l.address},
                              {"state", l.state},
                              {"pincode", l.pincode},
                              {"gstin", l.gstin},
                              {"pan", l.pan},
                              {"email", l.email},
                              {"mobile", l.mobile},
                              {"phone", l.phone}});
    }
    json& itemList = out["stockItems"] = json::array();
    for (const StockItem& s : items) {
        itemList.push_back({{"name", s.name},
                            {"unit", s.unit},
                            {"guid", s.guid},
                            {"alterId", s.alterId},
                            {"masterId", s.masterId}});
    }
    json& voucherList = out["vouchers"] = json::array();
    for (const Voucher& v : vouchers) {
        json entries = json::array();
        // In memory all the bills of a voucher are in one list with an entry number; in the file
        // each bill is nested under its entry. A bill with entry 0 is written inside the first
        // entry, and the number itself is not saved.
        for (std::size_t i = 0; i < v.entries.size(); ++i) {
            json bills = json::array();
            for (const BillAllocation& b : v.bills) {
                if (b.entry == i) {
                    bills.push_back({{"name", b.name}, {"type", b.type}, {"amount", money(b.amount)}});
                }
            }
            entries.push_back({{"ledger", ledgers[v.entries[i].ledger].name},
                               {"amount", money(v.entries[i].amount)},
                               {"bills", std::move(bills)}});
        }
        json inventory = json::array();
        for (const InventoryEntry& e : v.inventory) {
            inventory.push_back({{"item", items[e.item].name},
                                 {"ledger", ledgers[e.ledger].name},
                                 {"quantity", quantityOf(e.quantity)},
                                 {"rate", money(e.rate)},
                                 {"amount", money(e.amount)}});
        }
        voucherList.push_back({{"date", v.date.ymd()},
                               {"type", v.type},
                               {"number", v.number},
                               {"narration", v.narration},
                               {"reference", v.reference},
                               {"guid", v.guid},
                               {"alterId", v.alterId},
                               {"masterId", v.masterId},
                               {"party", v.party ? json(ledgers[*v.party].name) : json()},
                               {"cancelled", v.cancelled},
                               {"optional", v.optional},
                               {"invoice", v.invoice},
                               {"entries", std::move(entries)},
                               {"inventory", std::move(inventory)}});
    }
    return out;
}

// Fills the lists directly instead of using the add functions, so that saved guids and ids are
// kept and no new ones are handed out.
Company Company::fromJson(const json& in) {
    Company c;
    c.name = text(in, "name");
    c.guid = text(in, "guid");
    c.startingFrom = dateOf(text(in, "startingFrom"));
    // Files without this date are taken to have books that start with the period itself.
    c.booksFrom = in.contains("booksFrom") ? dateOf(text(in, "booksFrom")) : c.startingFrom;
    if (const std::string ending = text(in, "endingAt"); !ending.empty()) {
        c.endingAt = dateOf(ending);
    }
    c.state = text(in, "state");
    // The counters are restored as well, so that masters and vouchers added later carry on from
    // the saved numbers.
    c.lastAlterId = whole(in, "lastAlterId");
    c.lastMasterId = whole(in, "lastMasterId");
    // Tally's standard types are used only when the key is absent; an empty list in the file stays
    // empty.
    c.voucherTypes = in.contains("voucherTypes") ? in.at("voucherTypes").get<std::vector<std::string>>()
                                                 : tallyVoucherTypes();
    for (const json& g : in.value("groups", json::array())) {
        c.groups.push_back(Group{text(g, "name"), text(g, "parent"), text(g, "guid"), whole(g, "alterId"),
                                 whole(g, "masterId"), truth(g, "reserved")});
    }
    for (const json& l : in.value("ledgers", json::array())) {
        Ledger ledger;
        ledger.name = text(l, "name");
        ledger.parent = text(l, "parent");
        ledger.guid = text(l, "guid");
        ledger.alterId = whole(l, "alterId");
        ledger.masterId = whole(l, "masterId");
        // Absent and null both leave the balance unset, in line with how toJson writes it.
        if (l.contains("openingBalance") && !l.at("openingBalance").is_null()) {
            ledger.openingBalance = paiseOf(l.at("openingBalance"));
        }
        ledger.mailingName = text(l, "mailingName");
        if (l.contains("address")) {
            ledger.address = l.at("address").get<std::vector<std::string>>();
        }
        ledger.state = text(l, "state");
        ledger.pincode = text(l, "pincode");
        ledger.gstin = text(l, "gstin");
        ledger.pan = text(l, "pan");
        ledger.email = text(l, "email");
        ledger.mobile = text(l, "mobile");
        ledger.phone = text(l, "phone");
        c.ledgers.push_back(std::move(ledger));
    }
    for (const json& s : in.value("stockItems", json::array())) {
        c.items.push_back(StockItem{text(s, "name"), text(s, "unit"), text(s, "guid"), whole(s, "alterId"),
                                    whole(s, "masterId")});
    }
    // Has to come after the ledgers and items and before the vouchers, because the vouchers below
    // find both by name through these indexes.
    c.reindex();
    for (const json& v : in.value("vouchers", json::array())) {
        Voucher voucher;
        voucher.date = dateOf(text(v, "date"));
        voucher.type = text(v, "type");
        voucher.number = text(v, "number");
        voucher.narration = text(v, "narration");
        voucher.reference = text(v, "reference");
        voucher.guid = text(v, "guid");
        voucher.alterId = whole(v, "alterId");
        voucher.masterId = whole(v, "masterId");
        // Not every voucher has a party, so an empty name leaves it unset. A name that is given
        // must belong to a known ledger.
        if (const std::string party = text(v, "party"); !party.empty()) {
            voucher.party = required(c.findLedger(party), "ledger " + party);
        }
        voucher.cancelled = truth(v, "cancelled");
        voucher.optional = truth(v, "optional");
        voucher.invoice = truth(v, "invoice");
        for (const json& e : v.value("entries", json::array())) {
            // Taken before the push, so it is the position this entry is about to get. The bills
            // nested under it are stored with that number, which restores the link toJson
            // expressed by nesting.
            const auto entry = static_cast<std::uint32_t>(voucher.entries.size());
            const std::string ledger = text(e, "ledger");
            // The amount is obligatory: at throws if it is missing, where the text fields would
            // just be empty.
            voucher.entries.push_back(
                LedgerEntry{required(c.findLedger(ledger), "ledger " + ledger), paiseOf(e.at("amount"))});
            for (const json& b : e.value("bills", json::array())) {
                voucher.bills.push_back(
                    BillAllocation{entry, text(b, "name"), text(b, "type"), paiseOf(b.at("amount"))});
            }
        }
        for (const json& e : v.value("inventory", json::array())) {
            const std::string item = text(e, "item");
            const std::string ledger = text(e, "ledger");
            voucher.inventory.push_back(InventoryEntry{required(c.findItem(item), "stock item " + item),
                                                       required(c.findLedger(ledger), "ledger " + ledger),
                                                       milliOf(e.at("quantity")), paiseOf(e.at("rate")),
                                                       paiseOf(e.at("amount"))});
        }
        c.vouchers.push_back(std::move(voucher));
    }
    return c;
}

// Accepts two layouts: an object with a "companies" list plus the open and active names, or a
// single company as the whole file. Text that is not valid JSON makes the parser throw.
CompanyFile loadCompanies(const std::string& path) {
    std::ifstream stream(path);
    if (!stream) {
        throw std::runtime_error("cannot read " + path);
    }
    const json in = json::parse(stream);
    CompanyFile file;
    if (in.contains("companies")) {
        for (const json& company : in.at("companies")) {
            file.companies.push_back(Company::fromJson(company));
        }
        file.open = in.value("open", std::vector<std::string>{});
        file.active = in.value("active", std::string());
    } else {
        file.companies.push_back(Company::fromJson(in));
    }
    // A file that names no open companies gets them all opened, in file order.
    if (file.open.empty()) {
        for (const Company& company : file.companies) {
            file.open.push_back(company.name);
        }
    }
    // Comes after the open list has been completed, so the default is the first open company. With
    // no companies at all it stays empty.
    if (file.active.empty() && !file.open.empty()) {
        file.active = file.open.front();
    }
    return file;
}

// Always writes the layout with a "companies" list, even for a single company, and replaces the
// previous content of the file.
void saveCompanies(const std::string& path, const CompanyFile& file) {
    json out = json::object();
    json& list = out["companies"] = json::array();
    for (const Company& company : file.companies) {
        list.push_back(company.toJson());
    }
    out["open"] = file.open;
    out["active"] = file.active;
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    // A file that cannot be opened says "cannot write", while a failure during the output below
    // says "could not write", so the message shows which step went wrong.
    if (!stream) {
        throw std::runtime_error("cannot write " + path);
    }
    stream << out.dump(1);
    if (!stream) {
        throw std::runtime_error("could not write " + path);
    }
}

} // namespace tallysim
