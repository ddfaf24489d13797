/*
 * Answers the service's calls from a state held in memory. handle() finds the endpoint by path,
 * checks the session, parses the body, runs the endpoint and wraps its result or its Refusal in
 * the reply envelope. Methods that change or copy the state from outside take the lock; helpers
 * such as ownCompany() and stage() take none and count on their caller to hold it. Accounts and
 * staged entries sit in lists with indexes of positions beside them, so an element must keep its
 * place once added.
 */
#include "service.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kovrasim {

Reply success(const Json& data) {
    // The status in the body is the service's own flag, 1 here and 0 in refusal(), and is separate
    // from the HTTP status.
    Json envelope = {{"status", 1}, {"data", data}};
    return {200, envelope.dump()};
}

Reply refusal(const std::optional<std::string>& message, int httpStatus) {
    Json envelope = {{"status", 0}};
    // Without a message the key is left out altogether, so the body is just {"status":0}.
    if (message) {
        envelope["message"] = *message;
    }
    return {httpStatus, envelope.dump()};
}

// Both indexes store items.size() before the push, which is the place the account is about to
// take: with 3 accounts held, the new one is filed under 3. The id and name are read first because
// the push moves the account away.
Account& AccountBook::add(Account account) {
    ids.emplace(account.id, items.size());
    names[nameKey(account.name)].push_back(items.size());
    items.push_back(std::move(account));
    return items.back();
}

const Account* AccountBook::byId(std::int64_t id) const {
    const auto found = ids.find(id);
    return found == ids.end() ? nullptr : &items[found->second];
}

Account* AccountBook::byId(std::int64_t id) {
    // The cast is allowed because this overload runs only on a book that is not const. The indexes
    // keep the id and name as they were in add(), so changing either through the pointer would
    // leave the account filed under the old value.
    return const_cast<Account*>(std::as_const(*this).byId(id));
}

Account* AccountBook::find(std::int64_t groupId, const std::string& name) {
    const auto found = names.find(nameKey(name));
    if (found != names.end()) {
        // Accounts in different groups may share a name, so the name gives a list of candidates
        // and the group picks the first that fits.
        for (const std::size_t index : found->second) {
            if (items[index].groupId == groupId) {
                return &items[index];
            }
        }
    }
    return nullptr;
}

std::vector<const Account*> AccountBook::named(const std::string& name) const {
    std::vector<const Account*> found;
    if (const auto list = names.find(nameKey(name)); list != names.end()) {
        for (const std::size_t index : list->second) {
            found.push_back(&items[index]);
        }
    }
    return found;
}

// Keeps the seeded state twice: calls change state, while initial stays as the copy that reset()
// goes back to.
Service::Service(ServiceState seeded)
    : initial(std::move(seeded))
    , state(initial) {}

const std::map<std::string, Service::Endpoint>& Service::endpoints() {
    // Built once, on first use. "/ca/login" is not in the table because signIn() takes the whole
    // Call, needs no session and makes its own Reply, while the endpoints here take parsed fields
    // and return plain data. A path added here is picked up by knows() as well.
    static const std::map<std::string, Endpoint> table = {
        {"/account/tally/company/register", &Service::registerCompany},
        {"/account/tally/run/start", &Service::runStart},
        {"/account/tally/group/upsert", &Service::groupUpsert},
        {"/account/tally/ledger/upsert", &Service::ledgerUpsert},
        {"/account/tally/voucher/upsert", &Service::voucherUpsert},
        {"/account/tally/item/upsert", &Service::itemUpsert},
        {"/account/tally/error/add", &Service::errorAdd},
        {"/account/tally/run/finish", &Service::runFinish},
        {"/account/tally/party/contact", &Service::partyContact},
        {"/account/tally/party/details", &Service::partyDetails},
        {"/account/tally/two-way/get", &Service::twoWayGet},
        {"/account/tally/two-way/set", &Service::twoWaySet},
        {"/account/tally/sync-request/poll", &Service::syncRequestPoll},
        {"/account/tally/stage/add", &Service::stageAdd},
        {"/account/tally/stage/list", &Service::stageList},
        {"/account/tally/stage/decide", &Service::stageDecide},
        {"/account/tally/stage/pull", &Service::stagePull},
        {"/account/tally/stage/scan", &Service::stageScan},
        {"/account/tally/stage/report", &Service::stageReport},
        {"/account/tally/link/backfill", &Service::linkBackfill},
        {"/account/master/group/list", &Service::groupList},
        {"/account/master/list", &Service::accountList},
        {"/account/sales/transaction/catalog", &Service::salesCatalog},
        {"/account/purchase/transaction/catalog", &Service::purchaseCatalog},
        {"/account/receipt/list", &Service::receiptList},
        {"/account/payment/list", &Service::paymentList},
        {"/account/sales/transaction/list", &Service::salesInvoices},
        {"/account/purchase/transaction/list", &Service::purchaseInvoices},
        {"/commons/branch/list", &Service::branchList},
    };
    return table;
}

bool Service::knows(const std::string& path) const {
    return path == "/ca/login" || endpoints().contains(path);
}

Reply Service::handle(const Call& call) {
    // Held until the reply is made, so calls run one at a time and an endpoint sees no half-made
    // change by another.
    const std::lock_guard guard(lock);
    if (call.path == "/ca/login") {
        return signIn(call);
    }
    const auto endpoint = endpoints().find(call.path);
    if (endpoint == endpoints().end()) {
        return refusal("No such endpoint: " + call.path, 404);
    }
    // Comes before the body is parsed, so a call with both a session problem and a malformed body
    // gets the session reply. An unknown path has already got its 404, with or without a session.
    if (auto problem = sessionProblem(call)) {
        return *problem;
    }
    Json body = Json::parse(call.body, nullptr, false);
    // Valid JSON is not enough: "[]" or "5" is refused with 400 just as an empty body is.
    if (body.is_discarded() || !body.is_object()) {
        return refusal("Bad request: the body is not a JSON object", 400);
    }
    try {
        const RequestFields request(body);
        return success((this->*endpoint->second)(request));
    } catch (const Refusal& refused) {
        // Endpoints refuse by throwing from any depth, and the Refusal brings its own HTTP status.
        // A JSON error, such as a field of the wrong type, becomes a 400 below.
        return refusal(refused.what(), refused.status);
    } catch (const Json::exception& broken) {
        return refusal(std::string("Bad request: ") + broken.what(), 400);
    }
}

void Service::reset() {
    const std::lock_guard guard(lock);
    // Sessions, staged entries and scripted decisions are part of the state, so those made since
    // the start go too, and clients have to sign in again.
    state = initial;
}

void Service::expireSessions(SessionEnd how) {
    const std::lock_guard guard(lock);
    for (auto& [token, session] : state.sessions) {
        // The session is marked, not erased, so its token can still be found together with the way
        // it ended.
        session.ended = how;
    }
}

void Service::expireSession(const std::string& token, SessionEnd how) {
    const std::lock_guard guard(lock);
    const auto found = state.sessions.find(token);
    if (found != state.sessions.end()) {
        found->second.ended = how;
    }
}

void Service::requestSync(std::int64_t companyId) {
    const std::lock_guard guard(lock);
    for (Company& company : state.companies) {
        // Looks through the companies of every firm, unlike ownCompany(), because this is called
        // from outside a request and has no signed-in caller to match.
        if (company.id == companyId) {
            company.syncRequested = true;
            return;
        }
    }
    throw Refusal("Unknown company " + std::to_string(companyId));
}

void Service::setTwoWay(const std::string& firmName, bool on, const std::string& reason) {
    const std::lock_guard guard(lock);
    for (Firm& each : state.firms) {
        // The name must match exactly, case included; there is no nameKey() here as there is for
        // groups and accounts.
        if (each.name == firmName) {
            each.twoWay = on;
            each.twoWayReason = reason;
            return;
        }
    }
    throw Refusal("Unknown firm " + firmName);
}

void Service::scriptDecision(std::int64_t stageId, ScriptedDecision decision) {
    const std::lock_guard guard(lock);
    // The stage id is not checked, and a second decision for the same id replaces the first.
    state.scriptedDecisions[stageId] = std::move(decision);
}

std::int64_t Service::addToTally(std::int64_t companyId, const std::string& kind, const Json& payload,
                                 const std::string& status) {
    const std::lock_guard guard(lock);
    const auto company = std::find_if(state.companies.begin(), state.companies.end(),
                                      [&](const Company& each) { return each.id == companyId; });
    if (company == state.companies.end()) {
        throw Refusal("Unknown company " + std::to_string(companyId));
    }
    StagedEntry entry;
    entry.companyId = companyId;
    entry.kind = kind;
    entry.action = "post";
    entry.direction = "to_tally";
    entry.status = status;
    entry.payload = payload;
    // The summary uses partyName, then name, then nothing: kind "receipt" with {"partyName":
    // "Asha"} gives "receipt Asha". The payload must be a JSON object, as value() throws on
    // anything else.
    entry.summary = kind + " " + payload.value("partyName", payload.value("name", std::string()));
    return stage(std::move(entry)).id;
}

std::int64_t Service::now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool Service::mayApprove() const {
    // A user without a role may approve; one with a role must be an owner or partner, compared
    // through nameKey(). The user is read without a null check, so this needs a signed-in caller.
    if (!caller.user->role) {
        return true;
    }
    const std::string role = nameKey(*caller.user->role);
    return role == "owner" || role == "partner";
}

// Gives 42 as the text "42" for a firm with looseNumbers, and as a plain number for other firms or
// when no firm is set.
Json Service::number(std::int64_t value) const {
    if (caller.firm && caller.firm->looseNumbers) {
        return std::to_string(value);
    }
    return value;
}

Company& Service::ownCompany(std::int64_t companyId) {
    for (Company& company : state.companies) {
        if (company.id == companyId && company.firm == caller.firmIndex) {
            return company;
        }
    }
    // A company of another firm gets the same message as an id that does not exist.
    throw Refusal("Unknown company " + std::to_string(companyId));
}

Run& Service::openRun(std::int64_t runId) {
    for (Run& run : state.runs) {
        if (run.id == runId) {
            // Called only for its check: it throws when the run's company belongs to another firm,
            // before anything about the run's status is told.
            ownCompany(run.companyId);
            if (run.status != "open") {
                throw Refusal("Run " + std::to_string(runId) + " is already finished");
            }
            return run;
        }
    }
    throw Refusal("Unknown run " + std::to_string(runId));
}

// Finds the caller's group by nameKey() or makes it. A nature is filled in only while the group
// has none: a group made without one takes "asset" from a later call, and a "liability" after that
// changes nothing.
AccountGroup& Service::groupNamed(const std::string& name, const std::optional<std::string>& nature) {
    Firm& own = firm();
    for (AccountGroup& group : own.accountGroups) {
        if (nameKey(group.name) == nameKey(name)) {
            if (!group.nature && nature) {
                group.nature = nature;
            }
            return group;
        }
    }
    own.accountGroups.push_back({newId(), name, nature});
    return own.accountGroups.back();
}

// Looks in this group only, so the same name under another group still makes a new account.
// created is set on both paths, so the caller need not initialise it.
Account& Service::accountIn(AccountGroup& group, const std::string& name, bool& created) {
    Firm& own = firm();
    if (Account* existing = own.accounts.find(group.id, name)) {
        created = false;
        return *existing;
    }
    created = true;
    return own.accounts.add({newId(), name, group.id, std::nullopt});
}

Json Service::rows(const Json& array) const {
    return Json{{"rs0", array}};
}

namespace {

// Shared by dump() and row(). The optional texts are left out when unset, not sent as null, and
// ids stay numbers here.
Json entryJson(const StagedEntry& entry) {
    Json out = {{"stage_id", entry.id},     {"company_id", entry.companyId},  {"stage_status", entry.status},
                {"kind", entry.kind},       {"action", entry.action},         {"direction", entry.direction},
                {"summary", entry.summary}, {"proposed_at", entry.proposedAt}};
    if (entry.warning) {
        out["warning"] = *entry.warning;
    }
    if (entry.resultMsg) {
        out["result_msg"] = *entry.resultMsg;
    }
    if (entry.decisionNote) {
        out["decision_note"] = *entry.decisionNote;
    }
    out["guid"] = entry.guid;
    out["payload"] = entry.payload;
    return out;
}

template <typename T>
Json recordsJson(const KeyedRecords<T>& records) {
    // Starts as an array so that an empty set gives [] and not null.
    Json out = Json::array();
    for (const T& record : records.all()) {
        out.push_back(record);
    }
    return out;
}

} // namespace

Json Service::dump() const {
    // One lock covers the whole copy, so the firms, companies, runs and entries in it belong to
    // the same moment. Sessions and scripted decisions are not included.
    const std::lock_guard guard(lock);
    Json firms = Json::array();
    for (const Firm& each : state.firms) {
        Json groups = Json::array();
        for (const AccountGroup& group : each.accountGroups) {
            groups.push_back({{"id", group.id},
                              {"name", group.name},
                              {"nature", group.nature ? Json(*group.nature) : Json()}});
        }
        Json accounts = Json::array();
        for (const Account& account : each.accounts.all()) {
            accounts.push_back({{"id", account.id}, {"name", account.name}, {"groupId", account.groupId}});
        }
        Json invoices = Json::array();
        for (const Invoice& invoice : each.invoices) {
            invoices.push_back({{"id", invoice.id},
                                {"kind", invoice.kind},
                                {"number", invoice.number},
                                {"date", invoice.date},
                                {"partyId", invoice.partyId},
                                {"description", invoice.description},
                                {"lines", invoice.lines}});
        }
        Json entries = Json::array();
        for (const PartyEntry& entry : each.entries) {
            entries.push_back({{"lineId", entry.lineId},
                               {"kind", entry.kind},
                               {"partyId", entry.partyId},
                               {"date", entry.date},
                               {"amount", entry.amount},
                               {"description", entry.description},
                               {"notes", entry.notes}});
        }
        firms.push_back({{"name", each.name},
                         {"billingAccountId", each.billingAccountId},
                         {"twoWay", each.twoWay},
                         {"twoWayReason", each.twoWayReason},
                         {"accountGroups", groups},
                         {"accounts", accounts},
                         {"invoices", invoices},
                         {"entries", entries},
                         {"branches", each.branches}});
    }
    Json companies = Json::array();
    for (const Company& company : state.companies) {
        // company.firm is a position in state.firms, not an id, so the order of the firms must not
        // change while companies refer to them.
        companies.push_back({{"id", company.id},
                             {"firm", state.firms[company.firm].name},
                             {"guid", company.guid},
                             {"name", company.name},
                             {"fyStart", company.fyStart},
                             {"fyEnd", company.fyEnd},
                             {"booksFrom", company.booksFrom},
                             {"lastMasterAlterId", company.lastMasterAlterId},
                             {"lastVoucherAlterId", company.lastVoucherAlterId},
                             {"syncRequested", company.syncRequested},
                             {"groups", recordsJson(company.groups)},
                             {"ledgers", recordsJson(company.ledgers)},
                             {"vouchers", recordsJson(company.vouchers)},
                             {"items", recordsJson(company.items)},
                             {"contacts", recordsJson(company.contacts)},
                             {"details", recordsJson(company.details)},
                             {"linkedVouchers", company.linkedVouchers.size()},
                             {"lastScan", company.lastScan}});
    }
    Json runs = Json::array();
    for (const Run& run : state.runs) {
        // taken is indexed by kind: 0 for groups, 1 for ledgers and 2 for vouchers.
        runs.push_back({{"id", run.id},
                        {"companyId", run.companyId},
                        {"agentVersion", run.agentVersion},
                        {"status", run.status},
                        {"groups", run.taken[0]},
                        {"ledgers", run.taken[1]},
                        {"vouchers", run.taken[2]},
                        {"finish", run.finish},
                        {"errors", run.errors}});
    }
    Json staged = Json::array();
    for (const StagedEntry& entry : state.staged) {
        staged.push_back(entryJson(entry));
    }
    return {{"firms", firms},
            {"companies", companies},
            {"runs", runs},
            {"staged", staged},
            {"reports", state.reports}};
}

Json Service::company(const std::string& guid) const {
    // dump() takes the lock and returns a copy, so the search works on that copy without locking;
    // no match gives null.
    const Json all = dump();
    for (const Json& each : all["companies"]) {
        if (each["guid"] == guid) {
            return each;
        }
    }
    return nullptr;
}

Json Service::row(const StagedEntry& entry) const {
    Json out = entryJson(entry);
    // Replaces the plain ids from entryJson() with the form the caller's firm expects. With
    // payloadAsText the payload becomes a string too, so {"amount":5} is sent as "{\"amount\":5}".
    out["stage_id"] = number(entry.id);
    out["company_id"] = number(entry.companyId);
    if (caller.firm && caller.firm->payloadAsText) {
        out["payload"] = entry.payload.dump();
    }
    return out;
}

std::vector<StagedEntry*> Service::stagedFor(std::int64_t companyId, const std::string& guid) {
    std::vector<StagedEntry*> found;
    if (const auto positions = state.stagedByGuid.find(guid); positions != state.stagedByGuid.end()) {
        for (const std::size_t index : positions->second) {
            // The index is keyed by guid alone and covers all companies, hence this filter.
            // Matches come out in the order they were staged, and the pointers lead into
            // state.staged itself, so changes through them last.
            if (state.staged[index].companyId == companyId) {
                found.push_back(&state.staged[index]);
            }
        }
    }
    return found;
}

StagedEntry* Service::stagedById(std::int64_t stageId, std::int64_t companyId) {
    const auto position = state.stagedById.find(stageId);
    // An entry of another company is treated like an unknown id, so callers have a single null
    // case to handle.
    if (position == state.stagedById.end() || state.staged[position->second].companyId != companyId) {
        return nullptr;
    }
    return &state.staged[position->second];
}

// Gives the entry its id and time, replacing any the caller set. It is filed in both indexes under
// the current size, the place it takes in the push that follows, and only then moved, since the
// indexes still need its guid and id.
StagedEntry& Service::stage(StagedEntry entry) {
    entry.id = newId();
    entry.proposedAt = now();
    state.stagedByGuid[entry.guid].push_back(state.staged.size());
    state.stagedById.emplace(entry.id, state.staged.size());
    state.staged.push_back(std::move(entry));
    return state.staged.back();
}

} // namespace kovrasim
