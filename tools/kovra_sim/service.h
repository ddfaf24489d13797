#pragma once

#include "service_state.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kovrasim {

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=UTF-8";
};

// One call as the service sees it: the path, the session header (when sent) and the body text.
struct Call {
    std::string path;
    std::optional<std::string> sessionToken;
    std::string body;
};

// The Kovra service's state and endpoints, without the HTTP around them. Thread-safe: every public
// operation holds the one lock, since the server answers on several threads.
class Service {
public:
    explicit Service(ServiceState initial);

    [[nodiscard]] Reply handle(const Call& call);

    // Whether the path is one that the service answers.
    [[nodiscard]] bool knows(const std::string& path) const;

    // Back to the state the seed gave, sessions and all.
    void reset();

    // Every session open now ends; sign-ins after this get fresh sessions.
    void expireSessions(SessionEnd how);
    // The one session of this token ends (a fault that ends the session of the caller).
    void expireSession(const std::string& token, SessionEnd how);

    // What the web page does when someone asks for a sync of a company.
    void requestSync(std::int64_t companyId);
    void setTwoWay(const std::string& firmName, bool on, const std::string& reason);
    // From now on the firm answers the endpoint ("groups", "accounts", "catalog", "entries", "invoices" or
    // "branches") in this shape.
    void setReplyShape(const std::string& firmName, const std::string& endpoint, ReplyShape shape);
    // The next decision on this entry is answered with the given status (or the entry's unchanged) and
    // message.
    void scriptDecision(std::int64_t stageId, ScriptedDecision decision);
    // An entry made on the service for Tally, staged for the company at once; answers its stage id.
    std::int64_t addToTally(std::int64_t companyId, const std::string& kind, const Json& payload,
                            const std::string& status = "Approved");

    // The most entries that one pull hands out, whatever limit the caller asks for.
    static constexpr std::int64_t pullLimit = 100;

    // The whole state as JSON, for tests and the /sim/state endpoint; "reports" holds every stage report.
    [[nodiscard]] Json dump() const;
    // The registered company with this Tally GUID in any firm, as JSON; null when there is none.
    [[nodiscard]] Json company(const std::string& guid) const;

private:
    using Endpoint = Json (Service::*)(const RequestFields&);

    struct Caller {
        const User* user = nullptr;
        const Firm* firm = nullptr;
        std::size_t firmIndex = 0;
    };

    [[nodiscard]] Reply signIn(const Call& call);
    [[nodiscard]] std::optional<Reply> sessionProblem(const Call& call);

    // Sync endpoints.
    Json registerCompany(const RequestFields& request);
    Json runStart(const RequestFields& request);
    Json groupUpsert(const RequestFields& request);
    Json ledgerUpsert(const RequestFields& request);
    Json voucherUpsert(const RequestFields& request);
    Json itemUpsert(const RequestFields& request);
    Json errorAdd(const RequestFields& request);
    Json runFinish(const RequestFields& request);
    Json partyContact(const RequestFields& request);
    Json partyDetails(const RequestFields& request);
    Json twoWayGet(const RequestFields& request);
    Json twoWaySet(const RequestFields& request);
    Json syncRequestPoll(const RequestFields& request);

    // Staging endpoints.
    Json stageAdd(const RequestFields& request);
    Json stageList(const RequestFields& request);
    Json stageDecide(const RequestFields& request);
    Json stagePull(const RequestFields& request);
    Json stageScan(const RequestFields& request);
    Json stageReport(const RequestFields& request);
    Json linkBackfill(const RequestFields& request);

    // Account catalog endpoints.
    Json groupList(const RequestFields& request);
    Json accountList(const RequestFields& request);
    Json salesCatalog(const RequestFields& request);
    Json purchaseCatalog(const RequestFields& request);
    Json receiptList(const RequestFields& request);
    Json paymentList(const RequestFields& request);
    Json salesInvoices(const RequestFields& request);
    Json purchaseInvoices(const RequestFields& request);
    Json branchList(const RequestFields& request);

    // Shared by the endpoints.
    Json upsert(const RequestFields& request, int kind);
    Json upsertOne(Company& company, int kind, const Json& record);
    Json catalog(const std::string& nature);
    Json partyEntries(const RequestFields& request, const std::string& kind, const std::string& partyKey);
    Json invoiceRows(const RequestFields& request, const std::string& kind);
    Company& ownCompany(std::int64_t companyId);
    Run& openRun(std::int64_t runId);
    Firm& firm() { return state.firms[caller.firmIndex]; }
    [[nodiscard]] bool mayApprove() const;
    // The entry a stage report settles, settled; throws Refusal for a report the service does not take.
    StagedEntry& applyReport(const RequestFields& request);
    // Why a report of this entry is refused, if it is.
    [[nodiscard]] std::optional<std::string> reportProblem(std::int64_t stageId,
                                                           const StagedEntry* entry) const;
    // Ids and counts as the firm writes them: numbers, or text for a firm whose service is loose.
    [[nodiscard]] Json number(std::int64_t value) const;
    std::int64_t newId() { return state.nextId++; }
    AccountGroup& groupNamed(const std::string& name, const std::optional<std::string>& nature);
    Account& accountIn(AccountGroup& group, const std::string& name, bool& created);
    StagedEntry& stage(StagedEntry entry);
    [[nodiscard]] Json stagedReply(const StagedEntry& entry) const;
    // Whether the firm's books hold an entry made from the voucher: one posted from staging, or its one-way
    // record when no removal of that version was approved.
    [[nodiscard]] bool holdsEntryOf(const Company& company, const std::string& guid) const;
    // Takes the invoices and receipts or payments made from the voucher off the firm's books.
    void removeFromBooks(Company& company, const std::string& guid);
    // Why an approved receipt or payment cannot settle its invoices as they stand now, if it cannot.
    [[nodiscard]] std::optional<std::string> allocationProblem(const StagedEntry& entry) const;
    // The entries of the company made from the voucher or ledger of this GUID, oldest first; valid until
    // the next entry is staged.
    [[nodiscard]] std::vector<StagedEntry*> stagedFor(std::int64_t companyId, const std::string& guid);
    [[nodiscard]] StagedEntry* stagedById(std::int64_t stageId, std::int64_t companyId);
    void applyApproved(StagedEntry& entry, std::string& message);
    [[nodiscard]] Json row(const StagedEntry& entry) const;
    [[nodiscard]] Json rows(const Json& array) const;
    [[nodiscard]] std::int64_t now() const;

    static const std::map<std::string, Endpoint>& endpoints();

    mutable std::mutex lock;
    ServiceState initial;
    ServiceState state;
    Caller caller;
    std::string callerToken;
};

// Data of a successful envelope: {"status": 1, "data": data}.
[[nodiscard]] Reply success(const Json& data);
// A refusal envelope with the message, or without one when the message is absent.
[[nodiscard]] Reply refusal(const std::optional<std::string>& message, int httpStatus = 200);

} // namespace kovrasim
