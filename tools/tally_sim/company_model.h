#pragma once

#include "sim_date.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallysim {

// Money is held in paise and quantities in thousandths of a unit, so that what the simulator writes is
// exactly what it was given: no binary fraction ever reaches a reply.
using Paise = std::int64_t;
using Milli = std::int64_t;

// Tally's signed amounts: below zero is a debit, above zero a credit.
struct Group {
    std::string name;
    std::string parent; // empty for a primary group
    std::string guid;
    std::int64_t alterId = 0;
    std::int64_t masterId = 0;
    bool reserved = false; // one of Tally's own groups
};

struct Ledger {
    std::string name;
    std::string parent;
    std::string guid;
    std::int64_t alterId = 0;
    std::int64_t masterId = 0;
    std::optional<Paise> openingBalance;
    std::string mailingName;
    std::vector<std::string> address;
    std::string state;
    std::string pincode;
    std::string gstin;
    std::string pan;
    std::string email;
    std::string mobile;
    std::string phone;
};

struct StockItem {
    std::string name;
    std::string unit; // "Nos", "kg", ...
    std::string guid;
    std::int64_t alterId = 0;
    std::int64_t masterId = 0;
};

struct BillAllocation {
    std::uint32_t entry = 0; // index into the voucher's ledger entries
    std::string name;        // empty for "On Account"
    std::string type;        // "New Ref", "Agst Ref", "On Account", "Advance"
    Paise amount = 0;
};

struct LedgerEntry {
    std::uint32_t ledger = 0; // index into the company's ledgers
    Paise amount = 0;
};

// One inventory line; its value is posted to exactly one ledger (the accounting allocation).
struct InventoryEntry {
    std::uint32_t item = 0;
    std::uint32_t ledger = 0;
    Milli quantity = 0;
    Paise rate = 0; // per unit
    Paise amount = 0;
};

struct Voucher {
    Date date;
    std::string type;
    std::string number;
    std::string narration;
    std::string reference;
    std::string guid;
    std::int64_t alterId = 0;
    std::int64_t masterId = 0;
    std::optional<std::uint32_t> party;
    bool cancelled = false;
    bool optional = false;
    // Invoice-mode vouchers keep party and tax entries apart from the inventory's accounting allocations.
    bool invoice = false;
    std::vector<LedgerEntry> entries;
    std::vector<BillAllocation> bills;
    std::vector<InventoryEntry> inventory;
};

// Decimal places that Tally shows for a unit's quantities.
[[nodiscard]] int unitDecimals(std::string_view unit);

// Lower case, for Tally's case-insensitive names.
[[nodiscard]] std::string nameKey(std::string_view name);

class Company {
public:
    std::string name;
    std::string guid;
    Date startingFrom;
    Date booksFrom;
    std::optional<Date> endingAt;
    std::string state;
    std::vector<Group> groups;
    std::vector<Ledger> ledgers;
    std::vector<StockItem> items;
    std::vector<std::string> voucherTypes;
    std::vector<Voucher> vouchers;
    std::int64_t lastAlterId = 0;
    std::int64_t lastMasterId = 0;

    // A new object's identity: the next MasterID, the next AlterID and a GUID made of both.
    struct Identity {
        std::string guid;
        std::int64_t alterId;
        std::int64_t masterId;
    };
    [[nodiscard]] Identity nextIdentity();
    [[nodiscard]] std::int64_t nextAlterId() { return ++lastAlterId; }

    Group& addGroup(std::string groupName, std::string parent, bool reserved = false);
    Ledger& addLedger(Ledger ledger);
    // Gives the voucher a GUID, AlterID and MasterID of its own, as Tally does when one is entered, and
    // keeps it last in the books.
    Voucher& addVoucher(Voucher voucher);
    StockItem& addItem(std::string itemName, std::string unit);

    [[nodiscard]] std::optional<std::uint32_t> findGroup(std::string_view groupName) const;
    [[nodiscard]] std::optional<std::uint32_t> findLedger(std::string_view ledgerName) const;
    [[nodiscard]] std::optional<std::uint32_t> findItem(std::string_view itemName) const;
    [[nodiscard]] bool hasVoucherType(std::string_view typeName) const;
    // Rebuilds the name indexes after the lists were filled directly.
    void reindex();

    [[nodiscard]] nlohmann::json toJson() const;
    [[nodiscard]] static Company fromJson(const nlohmann::json& json);

private:
    std::unordered_map<std::string, std::uint32_t> groupIndex;
    std::unordered_map<std::string, std::uint32_t> ledgerIndex;
    std::unordered_map<std::string, std::uint32_t> itemIndex;
};

// Tally's fifteen primary groups and its reserved subgroups, in the order Tally creates them.
void addTallyGroups(Company& company);

// Tally's built-in voucher types.
[[nodiscard]] std::vector<std::string> tallyVoucherTypes();

// Companies saved together, with the names of those open and the active one.
struct CompanyFile {
    std::vector<Company> companies;
    std::vector<std::string> open;
    std::string active;
};
[[nodiscard]] CompanyFile loadCompanies(const std::string& path);
void saveCompanies(const std::string& path, const CompanyFile& file);

} // namespace tallysim
