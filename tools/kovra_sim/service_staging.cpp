/*
 * Runs the approval queue between Tally and the service, in both directions. Proposals from Tally
 * are staged as entries, listed and decided, and an approved one goes onto the firm's books at
 * once. Entries meant for Tally come from scans of the firm's templates; once approved they are
 * handed out by pulls until a report marks them Applied or Failed. The endpoints share the one
 * list state.staged, each first resolves the company through ownCompany, and an entry's status and
 * direction decide what may happen to it next. A backfill also links vouchers that were never
 * proposed for posting.
 */
#include "service.h"

#include "proposal_checks.h"

#include <algorithm>
#include <set>

namespace kovrasim {

namespace {

// The order in which stageList reports its totals. A status missing from this list would be
// counted there but not reported.
const std::string statusOrder[] = {"Pending", "Approved", "Failed", "Applied", "Rejected"};

// A failed entry can be decided again, which lets an approver retry it, and a new proposal can
// replace it as it would a pending one.
bool decidable(const std::string& status) {
    return status == "Pending" || status == "Failed";
}

// The order of a proposal's keys carries no meaning.
bool sameProposal(const Json& one, const Json& other) {
    // The conversion gives both sides objects sorted by key, so {"a":1,"b":2} equals
    // {"b":2,"a":1}. Arrays keep their order, so the same lines in another order count as a
    // different proposal.
    return nlohmann::json(one) == nlohmann::json(other);
}

} // namespace

Json Service::stagedReply(const StagedEntry& entry) const {
    return rows(Json::array({{{"stage_id", number(entry.id)}, {"stage_status", entry.status}}}));
}

bool Service::holdsEntryOf(const Company& company, const std::string& guid) const {
    if (company.booked.contains(guid)) {
        return true;
    }
    const Json* record = company.vouchers.find(guid);
    if (!record) {
        return false;
    }
    const auto removed = company.removedAt.find(guid);
    // A removal covers the version it was approved for. With a removal at AlterID 7 and the record
    // still at 7, nothing is held; once the voucher has been altered and its record stands at 9,
    // the service holds it again and a new removal can be proposed.
    return removed == company.removedAt.end() || removed->second != (*record)["alterId"].get<std::int64_t>();
}

// The latest word from Tally about a voucher speaks for it. A proposal replaces the entry of the same
// action that still waits for a decision, so the approver sees the voucher as it is now; the very proposal
// that waits already, or that the books hold, stages nothing. A post whose earlier version is on the books
// waits as a new entry that takes its place when approved, and withdraws a removal that still waits, since
// the voucher is back. A removal leaves a waiting post to the approver: approving the removal withdraws
// it. A removal is refused with NOLINK when the service holds nothing made from the voucher: nothing on
// the books, no one-way record, no post waiting.
Json Service::stageAdd(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const Json& proposal = request.raw();
    const CheckedProposal checked = checkProposal(proposal, firm());
    const bool removal = checked.action == "void";
    StagedEntry* waiting = nullptr;
    bool postWaits = false;
    // These pointers last until the next entry is staged, so everything done through them has to
    // come before the call to stage() at the end. The entries come oldest first, so if several
    // with the same action wait, the latest is the one replaced.
    for (StagedEntry* earlier : stagedFor(company.id, checked.guid)) {
        if (!decidable(earlier->status) || (earlier->action != "post" && earlier->action != "void")) {
            continue;
        }
        if (earlier->action == checked.action) {
            waiting = earlier;
        } else if (removal) {
            // The waiting post is only noted, which is enough for the removal to pass the NOLINK
            // test below.
            postWaits = true;
        } else {
            // This withdrawal stands even if the proposal then proves equal to the one on the
            // books. In that case nothing new is staged, the removal is gone and the reply names
            // the booked entry.
            earlier->status = "Rejected";
            earlier->resultMsg = "Withdrawn: the voucher was proposed again from Tally";
        }
    }
    // The loop changes no entry when the proposal is a removal, so a refusal here leaves the queue
    // as it was.
    if (removal && !postWaits && !holdsEntryOf(company, checked.guid)) {
        throw Refusal("NOLINK: Kovra holds no entry made from this voucher");
    }
    if (waiting) {
        // The entry is rewritten in place and keeps its stage id, so a client that knows the id
        // still finds it. A failed entry goes back to Pending and loses its old result, since that
        // spoke of the earlier version. An identical proposal changes nothing, so a failed entry
        // stays Failed.
        if (!sameProposal(waiting->payload, proposal)) {
            waiting->payload = proposal;
            waiting->kind = checked.kind;
            waiting->summary = checked.summary;
            waiting->status = "Pending";
            waiting->proposedAt = now();
            waiting->resultMsg.reset();
            waiting->warning = "Changed in Tally after it was first proposed";
        }
        return stagedReply(*waiting);
    }
    const auto booked = company.booked.find(checked.guid);
    // A removal leaves this null, because comparing it with the booked post or warning about an
    // earlier version makes sense only when the voucher is to be posted.
    const StagedEntry* onBooks =
        removal || booked == company.booked.end() ? nullptr : stagedById(booked->second, company.id);
    if (onBooks && sameProposal(onBooks->payload, proposal)) {
        return stagedReply(*onBooks);
    }
    StagedEntry entry;
    entry.companyId = company.id;
    entry.kind = checked.kind;
    entry.action = checked.action;
    entry.guid = checked.guid;
    entry.summary = checked.summary;
    entry.payload = proposal;
    if (onBooks) {
        entry.warning = "An earlier version of this voucher is already in the books";
    }
    return stagedReply(stage(std::move(entry)));
}

Json Service::stageList(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    const std::optional<std::string> status = request.optionalText("status");
    const std::optional<std::int64_t> cursor = request.optionalInteger("cursor");
    // Without a limit from the caller, the page size held in the state applies.
    const std::int64_t limit = request.optionalInteger("limit").value_or(state.pageSize);
    if (limit < 1) {
        badField("limit", "a positive integer");
    }
    Json page = Json::array();
    bool hasMore = false;
    std::int64_t last = 0;
    std::map<std::string, std::int64_t> counts;
    // Relies on state.staged being in ascending order of id, since the cursor is the last id
    // handed out and the next page starts after it. With ids 1 to 5 and a limit of 2, the pages
    // are 1 and 2 with cursor 2, then 3 and 4 with cursor 4, then 5 with a null cursor.
    for (const StagedEntry& entry : state.staged) {
        if (entry.companyId != company.id) {
            continue;
        }
        // Counted before the filters, so the totals cover all the company's entries whatever
        // status or page was asked for.
        ++counts[entry.status];
        if ((status && entry.status != *status) || (cursor && entry.id <= *cursor)) {
            continue;
        }
        // hasMore is set when a further match turns up, so a page that is exactly full with
        // nothing behind it reports false. The loop goes on after that, since stopping would cut
        // the totals short.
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
    // The role is checked once for the whole call, before any entry is touched.
    if (!mayApprove()) {
        throw Refusal("Only an Owner or a Partner can decide entries");
    }
    Json out = Json::array();
    // Each id gets its own row in the order given, and an unknown id does not stop the others. An
    // id given twice is decided once: with 7 and 7 to reject, the second row says ALREADY_DONE.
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
        // A scripted answer takes the place of the real decision, whatever was asked and whatever
        // status the entry has. Without a scripted status the entry stays untouched and only the
        // message is returned. It is erased after use, so the next decision on the entry takes the
        // normal path, and the message is copied first because erasing ends the iterator.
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
            // Approving an entry for Tally changes only its status, which is what makes stagePull
            // hand it out; the outcome arrives later in a report. An entry from Tally is applied
            // here and now, so the row below reads the status after that step.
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

Json Service::stagePull(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    // The id and the GUID must name the same company, so that a caller with another Tally company
    // open does not receive these entries.
    if (request.text("companyGuid") != company.guid) {
        throw Refusal("The company GUID does not match company " + std::to_string(company.id));
    }
    const std::int64_t asked = request.integer("limit");
    if (asked < 1) {
        badField("limit", "a positive integer");
    }
    // An approved entry stays in the queue until a report says what Tally did with it, so a pull that
    // follows a pull without reports hands out the same entries again.
    const std::int64_t limit = std::min(asked, pullLimit);
    Json out = Json::array();
    for (const StagedEntry& entry : state.staged) {
        // The size test stands beside the others, so entries that do not match use up none of the
        // limit. A request for 500 gets at most 100, taken from the front of the list.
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
    // The window and the template dates are compared as text, which follows the calendar only when
    // the dates have this form.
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
        // A template without a date belongs to any window, so the first scan picks it up.
        // Otherwise both ends of the window count.
        const bool inWindow = date.empty() || (date >= from && date <= to);
        // Templates are remembered by their position in the firm's list, separately for each
        // company, so scanning the same window again adds nothing. The positions keep their
        // meaning only while the order of that list stays the same.
        const bool scanned = std::find(company.scannedTemplates.begin(), company.scannedTemplates.end(),
                                       index) != company.scannedTemplates.end();
        if (!inWindow || scanned) {
            continue;
        }
        // Only a template that is staged gets marked; one outside the window stays open for a
        // later scan whose window reaches it.
        company.scannedTemplates.push_back(index);
        StagedEntry entry;
        entry.companyId = company.id;
        entry.kind = each.kind;
        entry.action = "post";
        entry.direction = "to_tally";
        // The status comes from the template, so an entry can start as Approved and be pulled
        // without a decision.
        entry.status = each.status;
        entry.payload = each.payload;
        // Without a summary of its own, the entry is described by its kind and the party name, or
        // the plain name when there is no party: kind "receipt" with partyName "Sample Traders"
        // gives "receipt Sample Traders".
        entry.summary =
            each.summary.empty()
                ? each.kind + " " + each.payload.value("partyName", each.payload.value("name", std::string()))
                : each.summary;
        stage(std::move(entry));
        ++added;
    }
    return rows(Json::array({{{"staged", number(added)}}}));
}

// Every report is kept as it was sent, with the service's answer: the status the entry took, or the
// refusal.
Json Service::stageReport(const RequestFields& request) {
    Json record = request.raw();
    try {
        const StagedEntry& entry = applyReport(request);
        record["answer"] = entry.status;
        state.reports.push_back(std::move(record));
        return stagedReply(entry);
    } catch (const Refusal& refused) {
        record["answer"] = refused.what();
        state.reports.push_back(std::move(record));
        // Passes on the same refusal, with its status, so recording the report does not change
        // what the sender is told.
        throw;
    }
}

// All the checks come before the first change, so a refused report leaves the entry as it was.
StagedEntry& Service::applyReport(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    if (request.text("companyGuid") != company.guid) {
        throw Refusal("The company GUID does not match company " + std::to_string(company.id));
    }
    // number() may have sent the id out as text, so it is read back loosely and not with
    // integer(). A missing field reads as null, and the use of the id below depends on badField
    // not returning.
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
    // The entry may be null at this point; reportProblem answers that case, so the code after this
    // can use the pointer.
    if (const std::optional<std::string> problem = reportProblem(*stageId, found)) {
        throw Refusal(*problem);
    }
    if (ok) {
        found->status = "Applied";
        // With GUID "g-1" and AlterID 42 this reads "Written to Tally as g-1 (AlterID 42)"; a part
        // that was not sent is left out.
        found->resultMsg = "Written to Tally" + (tallyGuid ? " as " + *tallyGuid : std::string()) +
                           (alterId ? " (AlterID " + std::to_string(*alterId) + ")" : std::string());
    } else {
        // Failed takes the entry out of the pull queue but leaves it open to another decision; a
        // new approval puts it back and allows one more report.
        found->status = "Failed";
        found->resultMsg = message.value_or("Tally did not take it");
    }
    return *found;
}

// An entry is reported once for each approval: a report of an entry the company does not have, or of one
// whose outcome is already known, is refused, so that a writer that reports twice or invents an id is told.
std::optional<std::string> Service::reportProblem(std::int64_t stageId, const StagedEntry* entry) const {
    const std::string id = std::to_string(stageId);
    if (!entry) {
        return "NOT_FOUND: no entry " + id;
    }
    // Tested before the general case below, so that a repeated report is told it was already made.
    // Pending and rejected entries, and those that came from Tally, fall through to the other
    // message.
    if (entry->direction == "to_tally" && (entry->status == "Applied" || entry->status == "Failed")) {
        return "ALREADY_DONE: entry " + id + " was reported already and is " + entry->status;
    }
    if (entry->direction != "to_tally" || entry->status != "Approved") {
        return "Entry " + id + " is not waiting for Tally";
    }
    return std::nullopt;
}

// Sorts the company's unlinked vouchers into those that can be linked and those with a problem.
// Without apply it is a trial run that gives the same counts and problems but stores nothing.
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
        // Vouchers linked by an earlier run are passed over, so a second run after apply counts
        // only what is still unlinked.
        if (!linkable.contains(type) || company.linkedVouchers.contains(guid)) {
            continue;
        }
        ++candidates;
        // Within the loop this name hides the member function number(), so the counters stay plain
        // integers and are written in the firm's form after the loop.
        const std::string number = voucher["number"];
        const std::string key = type + "|" + voucher["date"].get<std::string>() + "|" + number;
        const std::vector<StagedEntry*> proposed = stagedFor(company.id, guid);
        // Any posting proposal for the voucher counts, whatever its status, so a rejected one is a
        // conflict too.
        const bool conflict = std::any_of(proposed.begin(), proposed.end(),
                                          [](const StagedEntry* each) { return each->action == "post"; });
        std::string problem;
        // The first voucher with a given type, date and number claims the key, as in
        // "sales|2024-04-01|12", and later ones with that key are duplicates. The first claims it
        // even when it proves to be a conflict itself. Vouchers without a number are not compared,
        // since an empty number identifies nothing. A voucher that is both a duplicate and a
        // conflict is counted as a duplicate.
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
    // Every candidate is either linked or reported as one problem, so 5 candidates with 1
    // duplicate and 1 conflict give 3 linked. The linked count appears only when apply is set.
    if (apply) {
        company.linkedVouchers.insert(toLink.begin(), toLink.end());
        counts["linked"] = number(static_cast<std::int64_t>(toLink.size()));
    }
    return {{"rs0", Json::array({counts})}, {"rs1", problems}};
}

} // namespace kovrasim
