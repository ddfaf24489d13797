#pragma once

#include "reply_shape.h"
#include "request_fields.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kovrasim {

// Records kept in the order they first arrived, found by key.
template <typename T>
class KeyedRecords {
public:
    T* find(const std::string& key) {
        const auto found = index.find(key);
        return found == index.end() ? nullptr : &items[found->second];
    }
    const T* find(const std::string& key) const {
        const auto found = index.find(key);
        return found == index.end() ? nullptr : &items[found->second];
    }
    T& put(const std::string& key, T item) {
        if (T* existing = find(key)) {
            *existing = std::move(item);
            return *existing;
        }
        index.emplace(key, items.size());
        items.push_back(std::move(item));
        return items.back();
    }
    [[nodiscard]] const std::vector<T>& all() const { return items; }
    [[nodiscard]] std::vector<T>& all() { return items; }
    [[nodiscard]] std::size_t size() const { return items.size(); }

private:
    std::vector<T> items;
    std::unordered_map<std::string, std::size_t> index;
};

struct AccountGroup {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> nature;
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::int64_t groupId = 0;
    std::optional<std::string> itemGuid;
};

// The firm's accounts, found by id and by name key, since a sync of thousands of ledgers looks each up.
class AccountBook {
public:
    Account& add(Account account);
    [[nodiscard]] Account* byId(std::int64_t id);
    [[nodiscard]] const Account* byId(std::int64_t id) const;
    [[nodiscard]] Account* find(std::int64_t groupId, const std::string& name);
    // Every account of this name key, in any group.
    [[nodiscard]] std::vector<const Account*> named(const std::string& name) const;
    [[nodiscard]] const std::vector<Account>& all() const { return items; }

private:
    std::vector<Account> items;
    std::unordered_map<std::int64_t, std::size_t> ids;
    std::unordered_map<std::string, std::vector<std::size_t>> names;
};

// A sales invoice or purchase bill on the service's books, listed one row per journal line.
struct Invoice {
    std::int64_t id = 0;
    std::string kind; // "sales" or "purchase"
    std::string number;
    std::string date;
    std::int64_t partyId = 0;
    Json description;
    std::optional<bool> descriptionAsText; // absent: as the invoice list's shape says
    Json lines;                            // array of {"debit": number, "credit": number}
    std::string originGuid; // the Tally voucher it was posted from, when it came through staging
};

// A receipt from a client or a payment to a vendor, with the invoices it settles in its notes.
struct PartyEntry {
    std::int64_t lineId = 0;
    std::int64_t entryId = 0;
    std::string kind; // "receipt" or "payment"
    std::int64_t partyId = 0;
    std::string date;
    double amount = 0;
    std::string description;
    Json notes;
    // Absent: as the entry list's shape says.
    std::optional<std::string> notesKey;
    std::optional<bool> notesAsText;
};

// An entry made on the service for Tally, staged for a company when a scan covers its date.
struct ToTallyTemplate {
    std::string kind;
    Json payload;
    std::string status = "Approved";
    std::string summary;
};

struct Firm {
    std::string name;
    std::int64_t billingAccountId = 0;
    bool twoWay = false;
    std::string twoWayReason;
    bool looseNumbers = false;
    bool payloadAsText = false;
    std::map<std::string, ReplyShape> replyShapes; // by endpoint; an endpoint not named keeps the default
    Json branches = Json::array();
    std::vector<AccountGroup> accountGroups;
    AccountBook accounts;
    std::vector<Invoice> invoices;
    std::vector<PartyEntry> entries;
    std::vector<ToTallyTemplate> toTally;
};

struct User {
    std::int64_t id = 0;
    std::string userName;
    std::string password;
    std::optional<std::string> role;
    std::size_t firm = 0;
    std::string signInShape = "flat";
};

// How a session that the service no longer honours is answered.
enum class SessionEnd {
    Unauthorized,          // HTTP 401
    InvalidSession,        // HTTP 200, status 0, "Invalid Session"
    InvalidSessionSuccess, // HTTP 200, status 1, "Invalid Session"
};

struct Session {
    std::size_t user = 0;
    std::optional<SessionEnd> ended;
};

struct Run {
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    std::string agentVersion;
    std::string status = "open";
    std::int64_t taken[3] = {0, 0, 0};
    Json finish;
    Json errors = Json::array();
};

struct StagedEntry {
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    std::string status = "Pending";
    std::string kind;
    std::string action;
    std::string direction = "from_tally";
    std::string summary;
    std::int64_t proposedAt = 0;
    std::optional<std::string> warning;
    std::optional<std::string> resultMsg;
    std::optional<std::string> decisionNote;
    Json payload;
    std::string guid;
};

struct Company {
    std::int64_t id = 0;
    std::size_t firm = 0;
    std::string guid;
    std::string name;
    std::string fyStart;
    std::string fyEnd;
    std::string booksFrom;
    std::int64_t lastMasterAlterId = 0;
    std::int64_t lastVoucherAlterId = 0;
    bool syncRequested = false;
    KeyedRecords<Json> groups;
    KeyedRecords<Json> ledgers;
    KeyedRecords<Json> vouchers;
    KeyedRecords<Json> items;
    KeyedRecords<Json> contacts;
    KeyedRecords<Json> details;
    std::unordered_set<std::string> groupNames;  // name keys
    std::unordered_set<std::string> ledgerNames; // name keys
    std::unordered_set<std::string> linkedVouchers;
    // By voucher GUID, the applied entry whose posting the firm's books hold now.
    std::unordered_map<std::string, std::int64_t> booked;
    // By voucher GUID, the AlterID of its one-way record when a removal of it was approved.
    std::unordered_map<std::string, std::int64_t> removedAt;
    std::vector<std::size_t> scannedTemplates;
    Json lastScan;
};

// A decision outcome set by a test for one entry: the service then answers it this way.
struct ScriptedDecision {
    std::optional<std::string> status;
    std::string message;
};

struct ServiceState {
    std::vector<Firm> firms;
    std::vector<User> users;
    std::vector<Company> companies;
    std::vector<Run> runs;
    std::vector<StagedEntry> staged;
    std::unordered_map<std::string, std::vector<std::size_t>> stagedByGuid;
    std::unordered_map<std::int64_t, std::size_t> stagedById;
    std::unordered_map<std::string, Session> sessions;
    std::unordered_map<std::int64_t, ScriptedDecision> scriptedDecisions;
    // Every report of an entry written into Tally, in the order received, with the service's answer.
    Json reports = Json::array();
    int pageSize = 50;
    std::int64_t nextId = 1;
};

} // namespace kovrasim
