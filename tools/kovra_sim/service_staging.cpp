#include "service.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

namespace kovrasim {

namespace {

const std::set<std::string> proposalKinds = {"Journal", "Contra", "Sales", "Purchase", "Receipt", "Payment"};
const std::string statusOrder[] = {"Pending", "Approved", "Failed", "Applied", "Rejected"};
const std::regex amountText("^-?\\d+\\.\\d{2}$");

// An amount the agent sends as text: two decimals, no grouping.
double amountIn(const Json& object, const std::string& key, const std::string& where) {
    const Json& value = object.value(key, Json());
    if (!value.is_string() || !std::regex_match(value.get<std::string>(), amountText)) {
        throw Refusal("Bad request: " + where + " \"" + key + "\" must be an amount with two decimals", 400);
    }
    return std::stod(value.get<std::string>());
}

std::int64_t integerIn(const Json& object, const std::string& key, const std::string& where) {
    const Json& value = object.value(key, Json());
    if (!value.is_number_integer()) {
        throw Refusal("Bad request: " + where + " \"" + key + "\" must be an integer", 400);
    }
    return value.get<std::int64_t>();
}

// The checks of a proposal's body by kind; the answer is the amount that its summary shows.
double checkJournalLines(const Json& proposal) {
    const Json& lines = proposal.value("lines", Json());
    if (!lines.is_array() || lines.size() < 2) {
        throw Refusal("A journal needs at least two lines");
    }
    double debits = 0;
    double credits = 0;
    for (const Json& line : lines) {
        if (!line.is_object()) {
            throw Refusal("Bad request: every line must be an object", 400);
        }
        integerIn(line, "accountId", "a line's");
        if (line.contains("debit") == line.contains("credit")) {
            throw Refusal("Bad request: a line carries either a debit or a credit", 400);
        }
        if (line.contains("debit")) {
            debits += amountIn(line, "debit", "a line's");
        } else {
            credits += amountIn(line, "credit", "a line's");
        }
    }
    if (std::fabs(debits - credits) > 0.005) {
        throw Refusal("The lines do not balance: debits " + money(debits) + ", credits " + money(credits));
    }
    return debits;
}

double checkBill(const Json& proposal) {
    integerIn(proposal, "partyId", "the bill's");
    if (!proposal.value("branchName", Json()).is_string()) {
        throw Refusal("Bad request: \"branchName\" must be text", 400);
    }
    const double total = amountIn(proposal, "total", "the bill's");
    const Json& lines = proposal.value("lines", Json());
    if (!lines.is_array() || lines.empty()) {
        throw Refusal("A bill needs its lines");
    }
    double sum = 0;
    for (const Json& line : lines) {
        if (!line.is_object()) {
            throw Refusal("Bad request: every line must be an object", 400);
        }
        integerIn(line, "accountId", "a line's");
        sum += amountIn(line, "amount", "a line's");
        const Json& description = line.value("description", Json());
        if (!line.contains("description") || !(description.is_null() || description.is_object())) {
            throw Refusal("Bad request: a line's \"description\" must be an object or null", 400);
        }
    }
    if (std::fabs(sum - total) > 0.005) {
        throw Refusal("The bill total " + money(total) + " is not the sum of its lines " + money(sum));
    }
    return total;
}

double checkMovement(const Json& proposal) {
    integerIn(proposal, "partyId", "the entry's");
    integerIn(proposal, "moneyId", "the entry's");
    const double amount = amountIn(proposal, "amount", "the entry's");
    if (proposal.contains("notes")) {
        const Json& notes = proposal["notes"];
        if (!notes.is_object() || !notes.value("allocations", Json()).is_array() ||
            notes["allocations"].empty()) {
            throw Refusal("Bad request: \"notes\" must hold a list of allocations", 400);
        }
        for (const Json& allocation : notes["allocations"]) {
            if (!allocation.is_object() || !allocation.value("invoiceId", Json()).is_number_integer() ||
                !allocation.value("amount", Json()).is_number()) {
                throw Refusal("Bad request: an allocation needs an invoiceId and an amount", 400);
            }
        }
    }
    return amount;
}

std::string textOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Whether a branch row of the firm has this id under any of the names its rows use for it.
bool hasBranch(const Json& rows, const Json& id) {
    for (const Json& row : rows) {
        if (!row.is_object()) {
            continue;
        }
        for (const char* key : {"branch_id", "branchId", "idBranch", "id"}) {
            if (row.contains(key) && textOf(row[key]) == textOf(id)) {
                return true;
            }
        }
    }
    return false;
}

bool decidable(const std::string& status) {
    return status == "Pending" || status == "Failed";
}

std::string tagOf(const std::string& guid) {
    return "[TLY:" + guid + "]";
}

} // namespace

Json Service::stageAdd(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const std::string kind = request.text("kind");
    if (!proposalKinds.contains(kind)) {
        badField("kind", "Journal, Contra, Sales, Purchase, Receipt or Payment");
    }
    const std::string guid = request.text("guid");
    if (nameKey(guid).empty()) {
        throw Refusal("The entry has no GUID");
    }
    static_cast<void>(request.integer("alterId")); // checked, not kept: the payload holds it
    const std::string date = request.text("date");
    if (!isIsoDate(date)) {
        badField("date", "a date written yyyy-MM-dd");
    }
    const std::string number = request.text("number");
    const std::string action = request.text("action");
    const Json& proposal = request.raw();
    std::string summary;
    if (action == "void") {
        const std::string reason = request.text("reason");
        if (reason != "Cancelled" && reason != "Optional") {
            badField("reason", "Cancelled or Optional");
        }
        summary = request.text("summary");
        const std::vector<StagedEntry*> earlier = stagedFor(company.id, guid);
        const bool known = company.vouchers.find(guid) != nullptr ||
                           std::any_of(earlier.begin(), earlier.end(),
                                       [](const StagedEntry* each) { return each->action == "post"; });
        if (!known) {
            throw Refusal("NOLINK: Kovra holds no entry made from this voucher");
        }
    } else if (action == "post") {
        static_cast<void>(request.text("narration"));
        double amount = 0;
        if (kind == "Journal" || kind == "Contra") {
            amount = checkJournalLines(proposal);
        } else if (kind == "Sales" || kind == "Purchase") {
            amount = checkBill(proposal);
            if (proposal.contains("branchId") && !hasBranch(firm().branches, proposal["branchId"])) {
                throw Refusal("Kovra has no branch " + textOf(proposal["branchId"]));
            }
        } else {
            amount = checkMovement(proposal);
        }
        summary = kind + " " + number + " of " + date + ", " + money(amount);
        if (proposal.contains("partyId")) {
            if (const Account* party = accountById(proposal["partyId"])) {
                summary += ", " + party->name;
            }
        }
    } else {
        badField("action", "post or void");
    }

    const std::vector<StagedEntry*> earlier = stagedFor(company.id, guid);
    for (StagedEntry* waiting : earlier) {
        if (waiting->action == action && decidable(waiting->status)) {
            waiting->payload = proposal;
            waiting->kind = kind;
            waiting->summary = summary;
            waiting->status = "Pending";
            waiting->proposedAt = now();
            waiting->warning = "Changed in Tally after it was first proposed";
            return rows(
                Json::array({{{"stage_id", this->number(waiting->id)}, {"stage_status", waiting->status}}}));
        }
    }
    StagedEntry entry;
    entry.companyId = company.id;
    entry.kind = kind;
    entry.action = action;
    entry.guid = guid;
    entry.summary = summary;
    entry.payload = proposal;
    const bool postedBefore = std::any_of(earlier.begin(), earlier.end(), [&](const StagedEntry* each) {
        return each->action == action && each->status == "Applied";
    });
    if (postedBefore) {
        entry.warning = "An earlier version of this voucher is already in the books";
    }
    const StagedEntry& added = stage(std::move(entry));
    return rows(Json::array({{{"stage_id", this->number(added.id)}, {"stage_status", added.status}}}));
}

Json Service::stageList(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    const std::optional<std::string> status = request.optionalText("status");
    const std::optional<std::int64_t> cursor = request.optionalInteger("cursor");
    const std::int64_t limit = request.optionalInteger("limit").value_or(state.pageSize);
    if (limit < 1) {
        badField("limit", "a positive integer");
    }
    Json page = Json::array();
    bool hasMore = false;
    std::int64_t last = 0;
    std::map<std::string, std::int64_t> counts;
    for (const StagedEntry& entry : state.staged) {
        if (entry.companyId != company.id) {
            continue;
        }
        ++counts[entry.status];
        if ((status && entry.status != *status) || (cursor && entry.id <= *cursor)) {
            continue;
        }
        if (static_cast<std::int64_t>(page.size()) == limit) {
            hasMore = true;
            continue;
        }
        page.push_back(row(entry));
        last = entry.id;
    }
    Json totals = Json::array();
    for (const std::string& each : statusOrder) {
        if (counts[each] > 0) {
            totals.push_back({{"stage_status", each}, {"total", number(counts[each])}});
        }
    }
    return {{"rs0", page},
            {"rs1", totals},
            {"hasMore", hasMore},
            {"nextCursor", hasMore ? number(last) : Json()}};
}

Json Service::stageDecide(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    const Json& ids = request.array("ids");
    const std::string decision = request.text("decision");
    const std::optional<std::string> note = request.optionalText("note");
    if (decision != "approve" && decision != "reject") {
        badField("decision", "approve or reject");
    }
    if (ids.empty()) {
        throw Refusal("No entries to decide");
    }
    if (!mayApprove()) {
        throw Refusal("Only an Owner or a Partner can decide entries");
    }
    Json out = Json::array();
    for (const Json& id : ids) {
        if (!id.is_number_integer()) {
            badField("ids", "an array of integers");
        }
        const std::int64_t stageId = id.get<std::int64_t>();
        StagedEntry* found = stagedById(stageId, company.id);
        if (!found) {
            out.push_back({{"stage_id", number(stageId)},
                           {"stage_status", nullptr},
                           {"message", "NOT_FOUND: no entry " + std::to_string(stageId)}});
            continue;
        }
        StagedEntry& entry = *found;
        std::string message;
        const auto scripted = state.scriptedDecisions.find(stageId);
        if (scripted != state.scriptedDecisions.end()) {
            message = scripted->second.message;
            if (scripted->second.status) {
                entry.status = *scripted->second.status;
                entry.resultMsg = message;
            }
            state.scriptedDecisions.erase(scripted);
        } else if (!decidable(entry.status)) {
            message = "ALREADY_DONE: the entry is " + entry.status;
        } else if (decision == "reject") {
            entry.status = "Rejected";
            entry.decisionNote = note;
            message = "Rejected";
        } else {
            entry.decisionNote = note;
            if (entry.direction == "to_tally") {
                entry.status = "Approved";
                message = "Approved; waiting for Tally";
            } else {
                applyApproved(entry, message);
            }
        }
        out.push_back({{"stage_id", number(entry.id)}, {"stage_status", entry.status}, {"message", message}});
    }
    return rows(out);
}

void Service::applyApproved(StagedEntry& entry, std::string& message) {
    const Json& payload = entry.payload;
    std::vector<std::int64_t> accountIds;
    for (const char* key : {"partyId", "moneyId"}) {
        if (payload.contains(key)) {
            accountIds.push_back(payload[key]);
        }
    }
    for (const Json& line : payload.value("lines", Json::array())) {
        accountIds.push_back(line["accountId"]);
    }
    for (const std::int64_t id : accountIds) {
        if (!accountById(id)) {
            entry.status = "Failed";
            message = "Account " + std::to_string(id) + " does not exist on Kovra";
            entry.resultMsg = message;
            return;
        }
    }
    Firm& own = firm();
    Company& company = ownCompany(entry.companyId);
    if (entry.action == "void") {
        const std::string tag = tagOf(entry.guid);
        std::erase_if(own.entries, [&](const PartyEntry& each) {
            return each.description.find(tag) != std::string::npos;
        });
        std::erase_if(own.invoices, [&](const Invoice& each) { return each.originGuid == entry.guid; });
        message = "Removed the entry made from " + entry.kind + " " + payload.value("number", std::string());
    } else if (entry.action == "contact") {
        message = "Contact saved";
    } else if (entry.action == "details") {
        Json details = payload;
        details.erase("name");
        details.erase("ledgerGuid");
        company.details.put(entry.guid, details);
        message = "Details saved";
    } else if (entry.kind == "Sales" || entry.kind == "Purchase") {
        const bool sales = entry.kind == "Sales";
        Invoice invoice;
        invoice.id = newId();
        invoice.kind = sales ? "sales" : "purchase";
        invoice.number = payload["number"];
        invoice.date = payload["date"];
        invoice.partyId = payload["partyId"];
        invoice.originGuid = entry.guid;
        invoice.description = {{"journalType", sales ? "SalesInvoice" : "Purchase"},
                               {"invoiceNo", invoice.number},
                               {sales ? "clientId" : "vendorId", invoice.partyId}};
        const double total = std::stod(payload["total"].get<std::string>());
        invoice.lines = Json::array();
        invoice.lines.push_back({{"debit", sales ? total : 0.0}, {"credit", sales ? 0.0 : total}});
        for (const Json& line : payload["lines"]) {
            const double amount = std::stod(line["amount"].get<std::string>());
            invoice.lines.push_back({{"debit", sales ? 0.0 : amount}, {"credit", sales ? amount : 0.0}});
        }
        own.invoices.push_back(invoice);
        message = "Posted as invoice " + invoice.number;
    } else if (entry.kind == "Receipt" || entry.kind == "Payment") {
        PartyEntry posted;
        posted.lineId = newId();
        posted.entryId = newId();
        posted.kind = entry.kind == "Receipt" ? "receipt" : "payment";
        posted.partyId = payload["partyId"];
        posted.date = payload["date"];
        posted.amount = std::stod(payload["amount"].get<std::string>());
        posted.description = payload.value("narration", std::string()) + " " + tagOf(entry.guid);
        posted.notes = payload.value("notes", Json{{"allocations", Json::array()}});
        own.entries.push_back(posted);
        message = "Posted as " + posted.kind + " " + std::to_string(posted.entryId);
    } else {
        message = "Posted as journal entry " + std::to_string(newId());
    }
    entry.status = "Applied";
    entry.resultMsg = message;
}

Json Service::stagePull(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    if (request.text("companyGuid") != company.guid) {
        throw Refusal("The company GUID does not match company " + std::to_string(company.id));
    }
    const std::int64_t limit = request.integer("limit");
    if (limit < 1) {
        badField("limit", "a positive integer");
    }
    Json out = Json::array();
    for (const StagedEntry& entry : state.staged) {
        if (entry.companyId == company.id && entry.direction == "to_tally" && entry.status == "Approved" &&
            static_cast<std::int64_t>(out.size()) < limit) {
            Json pulled = row(entry);
            pulled["payload"] = entry.payload;
            out.push_back(pulled);
        }
    }
    return rows(out);
}

Json Service::stageScan(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const std::string from = request.text("from");
    const std::string to = request.text("to");
    if (!isIsoDate(from) || !isIsoDate(to)) {
        throw Refusal("Bad request: \"from\" and \"to\" must be dates written yyyy-MM-dd", 400);
    }
    if (from > to) {
        throw Refusal("The scan window ends before it starts");
    }
    company.lastScan = {{"from", from}, {"to", to}};
    std::int64_t added = 0;
    const std::vector<ToTallyTemplate> templates = firm().toTally;
    for (std::size_t index = 0; index < templates.size(); ++index) {
        const ToTallyTemplate& each = templates[index];
        const std::string date = each.payload.value("date", std::string());
        const bool inWindow = date.empty() || (date >= from && date <= to);
        const bool scanned = std::find(company.scannedTemplates.begin(), company.scannedTemplates.end(),
                                       index) != company.scannedTemplates.end();
        if (!inWindow || scanned) {
            continue;
        }
        company.scannedTemplates.push_back(index);
        StagedEntry entry;
        entry.companyId = company.id;
        entry.kind = each.kind;
        entry.action = "post";
        entry.direction = "to_tally";
        entry.status = each.status;
        entry.payload = each.payload;
        entry.summary =
            each.summary.empty()
                ? each.kind + " " + each.payload.value("partyName", each.payload.value("name", std::string()))
                : each.summary;
        stage(std::move(entry));
        ++added;
    }
    return rows(Json::array({{{"staged", number(added)}}}));
}

Json Service::stageReport(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    if (request.text("companyGuid") != company.guid) {
        throw Refusal("The company GUID does not match company " + std::to_string(company.id));
    }
    const std::optional<std::int64_t> stageId = looseInteger(request.raw().value("stageId", Json()));
    if (!stageId) {
        badField("stageId", "the stage id of a pulled entry");
    }
    const bool ok = request.truth("ok");
    const std::optional<std::string> tallyGuid = request.optionalText("tallyGuid");
    const std::optional<std::int64_t> alterId = request.optionalInteger("alterId");
    const std::optional<std::string> message = request.optionalText("message");
    if (message && message->size() > 255) {
        throw Refusal("A report message may hold at most 255 characters");
    }
    StagedEntry* found = stagedById(*stageId, company.id);
    if (!found || found->direction != "to_tally" || found->status != "Approved") {
        throw Refusal("Entry " + std::to_string(*stageId) + " is not waiting for Tally");
    }
    if (ok) {
        found->status = "Applied";
        found->resultMsg = "Written to Tally" + (tallyGuid ? " as " + *tallyGuid : std::string()) +
                           (alterId ? " (AlterID " + std::to_string(*alterId) + ")" : std::string());
    } else {
        found->status = "Failed";
        found->resultMsg = message.value_or("Tally did not take it");
    }
    return rows(Json::array({{{"stage_id", number(found->id)}, {"stage_status", found->status}}}));
}

Json Service::linkBackfill(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const bool apply = request.truth("apply");
    static const std::set<std::string> linkable = {"journal",  "contra",  "sales",
                                                   "purchase", "receipt", "payment"};
    std::set<std::string> seen;
    std::int64_t candidates = 0;
    std::int64_t duplicates = 0;
    std::int64_t conflicts = 0;
    std::vector<std::string> toLink;
    Json problems = Json::array();
    for (const Json& voucher : company.vouchers.all()) {
        const std::string guid = voucher["guid"];
        const std::string type = nameKey(voucher["type"]);
        if (!linkable.contains(type) || company.linkedVouchers.contains(guid)) {
            continue;
        }
        ++candidates;
        const std::string number = voucher["number"];
        const std::string key = type + "|" + voucher["date"].get<std::string>() + "|" + number;
        const std::vector<StagedEntry*> proposed = stagedFor(company.id, guid);
        const bool conflict = std::any_of(proposed.begin(), proposed.end(),
                                          [](const StagedEntry* each) { return each->action == "post"; });
        std::string problem;
        if (!number.empty() && !seen.insert(key).second) {
            ++duplicates;
            problem = "duplicate";
        } else if (conflict) {
            ++conflicts;
            problem = "conflict";
        }
        if (problem.empty()) {
            toLink.push_back(guid);
        } else {
            problems.push_back({{"guid", guid},
                                {"type", voucher["type"]},
                                {"number", number},
                                {"date", voucher["date"]},
                                {"problem", problem}});
        }
    }
    Json counts = {{"candidates", number(candidates)},
                   {"duplicate", number(duplicates)},
                   {"conflict", number(conflicts)}};
    if (apply) {
        company.linkedVouchers.insert(toLink.begin(), toLink.end());
        counts["linked"] = number(static_cast<std::int64_t>(toLink.size()));
    }
    return {{"rs0", Json::array({counts})}, {"rs1", problems}};
}

} // namespace kovrasim
