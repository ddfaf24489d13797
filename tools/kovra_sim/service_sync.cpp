/*
 * Answers the requests with which a company's groups, ledgers, vouchers and items are synced into
 * the service. A sync registers the company, opens a run, sends its records in batches and
 * finishes the run, which moves the marks that the next registration returns. Each batch record is
 * checked on its own and gets its own result, so a bad one does not stop the rest. Groups have to
 * arrive before the ledgers in them, and ledgers before the vouchers that use them, because those
 * checks look at names already taken. Contacts and changed party details go on to staging for
 * approval.
 */
#include "service.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace kovrasim {

namespace {

struct KindWords {
    const char* arrayKey;
    const char* word;
};

// The position is the kind number passed to upsert and also the index into Run::taken: 0 groups, 1
// ledgers, 2 vouchers. upsertOne tests the same numbers, so the order cannot change alone.
constexpr KindWords kindWords[] = {{"groups", "group"}, {"ledgers", "ledger"}, {"vouchers", "voucher"}};

const std::string natures[] = {"Assets", "Liabilities", "Income", "Expenses"};

// A record's problem, or empty text when the service can take it.
std::string groupProblem(const Json& record) {
    // contains comes first because reading a missing key of a const object with [] is undefined;
    // nature and alterId use value(), which turns a missing key into null.
    if (!record.contains("name") || !record["name"].is_string() || nameKey(record["name"]).empty()) {
        return "A group needs a name";
    }
    const Json& nature = record.value("nature", Json());
    if (!nature.is_string() ||
        std::find(std::begin(natures), std::end(natures), nature.get<std::string>()) == std::end(natures)) {
        return "Nature must be Assets, Liabilities, Income or Expenses";
    }
    // A group may leave out its parent or send null. A named parent is not looked up, so a child
    // may arrive before it.
    if (record.contains("parent") && !record["parent"].is_null() && !record["parent"].is_string()) {
        return "The parent must be a group name";
    }
    if (!record.value("alterId", Json()).is_number_integer()) {
        return "alterId must be an integer";
    }
    return {};
}

// Returns the first problem met. ledgerNames holds name keys, so a line's ledger goes through
// nameKey before the lookup, and a voucher is refused until the ledgers it uses have been taken.
std::string voucherProblem(const Json& record, const std::unordered_set<std::string>& ledgerNames) {
    if (!record.value("alterId", Json()).is_number_integer()) {
        return "alterId must be an integer";
    }
    if (!record.value("date", Json()).is_string() || !isIsoDate(record["date"])) {
        return "The date must be written yyyy-MM-dd";
    }
    for (const char* key : {"type", "number", "narration"}) {
        if (!record.value(key, Json()).is_string()) {
            return std::string(key) + " must be text";
        }
    }
    const Json& lines = record.value("lines", Json());
    if (!lines.is_array() || lines.empty()) {
        return "A voucher needs its lines";
    }
    double debits = 0;
    double credits = 0;
    for (const Json& line : lines) {
        if (!line.is_object() || !line.value("ledger", Json()).is_string() ||
            !line.value("debit", Json()).is_number() || !line.value("credit", Json()).is_number()) {
            return "Each line needs a ledger, a debit and a credit";
        }
        const std::string ledger = line["ledger"];
        if (!ledgerNames.contains(nameKey(ledger))) {
            return "Unknown ledger \"" + ledger + "\"";
        }
        debits += line["debit"].get<double>();
        credits += line["credit"].get<double>();
    }
    // Sums of decimals in binary floating point can miss by a hair. 1000.00 against 999.996
    // passes, 1000.00 against 999.99 is refused.
    if (std::fabs(debits - credits) > 0.005) {
        return "Debits " + money(debits) + " and credits " + money(credits) + " differ";
    }
    return {};
}

const std::regex pinPattern("^\\d{6}$");
// Two digits, the shape of a PAN, a letter or digit, a Z and a last letter or digit, as in
// 27ABCDE1234F1Z5. Small letters do not match, here or in panPattern.
const std::regex gstinPattern("^\\d{2}[A-Z]{5}\\d{4}[A-Z][A-Z0-9]Z[A-Z0-9]$");
const std::regex panPattern("^[A-Z]{5}[0-9]{4}[A-Z]$");

} // namespace

// Finds the company by firm and GUID or makes it. Registering again refreshes the name and dates
// but keeps the id and the marks, so the reply tells the sender how far earlier runs got.
Json Service::registerCompany(const RequestFields& request) {
    const std::string guid = request.text("guid");
    const std::string name = request.text("name");
    const std::string fyStart = request.text("fyStart");
    const std::string fyEnd = request.text("fyEnd");
    const std::string booksFrom = request.text("booksFrom");
    if (nameKey(guid).empty()) {
        throw Refusal("The company has no GUID");
    }
    for (const auto& [key, date] :
         {std::pair{"fyStart", fyStart}, {"fyEnd", fyEnd}, {"booksFrom", booksFrom}}) {
        if (!date.empty() && !isIsoDate(date)) {
            badField(key, "a date written yyyy-MM-dd or empty text");
        }
    }
    Company* found = nullptr;
    for (Company& company : state.companies) {
        if (company.firm == caller.firmIndex && company.guid == guid) {
            found = &company;
        }
    }
    if (!found) {
        // push_back may move the whole vector, so found is taken from it afterwards; a Company
        // reference held across this line could be left dangling.
        state.companies.push_back(Company{});
        found = &state.companies.back();
        found->id = newId();
        found->firm = caller.firmIndex;
        found->guid = guid;
    }
    found->name = name;
    found->fyStart = fyStart;
    found->fyEnd = fyEnd;
    found->booksFrom = booksFrom;
    return rows(Json::array({{{"tally_company_id", number(found->id)},
                              {"company_name", found->name},
                              {"last_master_alter_id", number(found->lastMasterAlterId)},
                              {"last_voucher_alter_id", number(found->lastVoucherAlterId)}}}));
}

// A run still open from an earlier sync is marked abandoned, which leaves the new run as the
// company's one open run.
Json Service::runStart(const RequestFields& request) {
    const Company& company = ownCompany(request.integer("companyId"));
    const std::string version = request.text("agentVersion");
    for (Run& run : state.runs) {
        if (run.companyId == company.id && run.status == "open") {
            run.status = "abandoned";
        }
    }
    Run run;
    run.id = newId();
    run.companyId = company.id;
    run.agentVersion = version;
    state.runs.push_back(run);
    return rows(Json::array({{{"run_id", number(run.id)}, {"started_at", now()}}}));
}

Json Service::groupUpsert(const RequestFields& request) {
    return upsert(request, 0);
}

Json Service::ledgerUpsert(const RequestFields& request) {
    return upsert(request, 1);
}

Json Service::voucherUpsert(const RequestFields& request) {
    return upsert(request, 2);
}

Json Service::upsert(const RequestFields& request, int kind) {
    Company& company = ownCompany(request.integer("companyId"));
    Run& run = openRun(request.integer("runId"));
    // The two ids come separately in the request, and without this check one company's records
    // could be counted in another's run.
    if (run.companyId != company.id) {
        throw Refusal("Run " + std::to_string(run.id) + " belongs to another company");
    }
    const Json& records = request.array(kindWords[kind].arrayKey);
    Json results = Json::array();
    for (const Json& record : records) {
        Json result = upsertOne(company, kind, record);
        // Unchanged records count as taken too.
        if (result["action"] != "error") {
            ++run.taken[kind];
        }
        results.push_back(std::move(result));
    }
    return {{"results", results}};
}

// Checks the whole record before storing anything, so a rejected one leaves the stores, name sets
// and accounts as they were. Groups add to groupNames and ledgers to ledgerNames, which later
// calls check against.
Json Service::upsertOne(Company& company, int kind, const Json& record) {
    Json result = {{"guid", record.is_object() ? record.value("guid", Json()) : Json()}};
    const auto reject = [&](const std::string& message) {
        result["action"] = "error";
        result["message"] = message;
        return result;
    };
    if (!record.is_object()) {
        return reject("The record is not an object");
    }
    if (!record.value("guid", Json()).is_string() || nameKey(record["guid"]).empty()) {
        return reject("The record has no GUID");
    }
    const std::string guid = record["guid"];
    KeyedRecords<Json>& store = kind == 0 ? company.groups : kind == 1 ? company.ledgers : company.vouchers;
    std::string problem;
    if (kind == 0) {
        problem = groupProblem(record);
    } else if (kind == 2) {
        problem = voucherProblem(record, company.ledgerNames);
    } else {
        // A ledger's group must have been synced, with two exceptions: empty text, and the key
        // "vendor", which passes without a group record.
        const Json& group = record.value("group", Json());
        if (!record.value("name", Json()).is_string() || nameKey(record["name"]).empty()) {
            problem = "A ledger needs a name";
        } else if (!group.is_string()) {
            problem = "A ledger needs a group";
        } else if (!record.value("alterId", Json()).is_number_integer()) {
            problem = "alterId must be an integer";
        } else if (const std::string key = nameKey(group);
                   !key.empty() && key != "vendor" && !company.groupNames.contains(key)) {
            // Empty text is Tally's top level, where its own Profit & Loss ledger lives.
            problem = "Unknown group \"" + group.get<std::string>() + "\"";
        }
    }
    if (!problem.empty()) {
        return reject(problem);
    }
    // Compared before put overwrites the stored copy that earlier points to. The whole record
    // counts, so a new alterId alone already gives "updated".
    const Json* earlier = store.find(guid);
    result["action"] = !earlier ? "created" : *earlier == record ? "unchanged" : "updated";
    store.put(guid, record);

    if (kind == 0) {
        company.groupNames.insert(nameKey(record["name"]));
        groupNamed(record["name"], record["nature"].get<std::string>());
    } else if (kind == 1) {
        company.ledgerNames.insert(nameKey(record["name"]));
        // A synced ledger becomes an account of the firm in the group it names; a customer is linked
        // to the firm's client of that name, made when there is none.
        std::optional<std::string> nature;
        // Looks for the nature among the synced groups by name key. It stays empty when none
        // matches, as can happen for "vendor"; on several matches the last one wins.
        for (const Json& group : company.groups.all()) {
            if (nameKey(group["name"]) == nameKey(record["group"])) {
                nature = group["nature"].get<std::string>();
            }
        }
        bool created = false;
        // A ledger at the top level is stored but gets no account here, as it has no group to put
        // one in.
        if (!nameKey(record["group"]).empty()) {
            accountIn(groupNamed(record["group"], nature), record["name"], created);
        }
        // A customer gets this account under Client besides the one in the ledger's own group, and
        // the reply carries the client's id.
        if (record.value("isClient", false) == true) {
            const Account& client = accountIn(groupNamed("Client", std::nullopt), record["name"], created);
            result["client"] = (created ? "new client " : "linked to client ") + std::to_string(client.id);
        }
    }
    return result;
}

// Items need no run and are not counted in one. A accepted item gets an account in its group, and
// the account's itemGuid ties the two together, so that a later sync can tell the item's own
// account from a clash.
Json Service::itemUpsert(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const Json& items = request.array("items");
    Json results = Json::array();
    for (const Json& item : items) {
        Json result = {{"guid", item.is_object() ? item.value("guid", Json()) : Json()}};
        const bool wellFormed = item.is_object() && item.value("guid", Json()).is_string() &&
                                item.value("name", Json()).is_string() &&
                                item.value("group", Json()).is_string() &&
                                item.value("alterId", Json()).is_number_integer() &&
                                !nameKey(item["name"]).empty() && !nameKey(item["group"]).empty();
        if (!wellFormed) {
            result["action"] = "error";
            result["message"] = "An item needs a guid, a name, a group and an alterId";
            results.push_back(result);
            continue;
        }
        const std::string name = item["name"];
        AccountGroup& group = groupNamed(item["group"], std::nullopt);
        const Account* clash = nullptr;
        for (const Account* account : firm().accounts.named(name)) {
            // An account of this name in another group blocks the item unless it already belongs
            // to the same item. One with no itemGuid also differs from the guid and so clashes.
            if (account->groupId != group.id && account->itemGuid != item["guid"].get<std::string>()) {
                clash = account;
            }
        }
        if (clash) {
            std::string other;
            for (const AccountGroup& each : firm().accountGroups) {
                if (each.id == clash->groupId) {
                    other = each.name;
                }
            }
            result["action"] = "error";
            result["message"] = "CLASH: \"" + name + "\" is already an account under " + other;
            results.push_back(result);
            continue;
        }
        bool created = false;
        Account& account = accountIn(group, name, created);
        account.itemGuid = item["guid"].get<std::string>();
        const Json* earlier = company.items.find(item["guid"]);
        result["action"] = !earlier ? "created" : *earlier == item ? "unchanged" : "updated";
        result["localId"] = std::to_string(account.id);
        company.items.put(item["guid"], item);
        results.push_back(result);
    }
    return {{"results", results}};
}

Json Service::errorAdd(const RequestFields& request) {
    Run& run = openRun(request.integer("runId"));
    const Json& errors = request.array("errors");
    for (const Json& error : errors) {
        // A missing guid reads as null and is accepted, so an error need not concern a single
        // record.
        if (!error.is_object() || !error.value("entityType", Json()).is_string() ||
            !error.value("message", Json()).is_string() ||
            !(error.value("guid", Json()).is_string() || error.value("guid", Json()).is_null())) {
            badField("errors", "objects with entityType, guid (text or null) and message");
        }
        if (error["message"].get<std::string>().size() > 1000) {
            throw Refusal("An error message may hold at most 1000 characters");
        }
        run.errors.push_back(error);
    }
    return rows(Json::array({{{"added", number(static_cast<std::int64_t>(errors.size()))}}}));
}

Json Service::runFinish(const RequestFields& request) {
    Run& run = openRun(request.integer("runId"));
    const std::string status = request.text("status");
    if (status != "success" && status != "partial" && status != "failed") {
        badField("status", "success, partial or failed");
    }
    Json finish = {{"status", status}};
    // Read in full before the run is touched, so a refusal here leaves it open.
    for (const char* key : {"groups", "ledgers", "vouchers", "errors", "masterAlterId", "voucherAlterId"}) {
        finish[key] = request.integer(key);
    }
    run.status = status;
    run.finish = finish;
    // The marks only move forward: a stopped run reports 0 and leaves them where they were.
    Company& company = ownCompany(run.companyId);
    // With a mark of 120, a report of 0 keeps 120 and one of 150 gives 150. The status is not
    // consulted, so a partial run can move the marks too.
    company.lastMasterAlterId =
        std::max(company.lastMasterAlterId, finish["masterAlterId"].get<std::int64_t>());
    company.lastVoucherAlterId =
        std::max(company.lastVoucherAlterId, finish["voucherAlterId"].get<std::int64_t>());
    return rows(Json::array({{{"run_id", number(run.id)}, {"status", status}}}));
}

// Stores the contact at once and stages it as well, so the same contact sent again is unchanged
// even while its entry waits for approval.
Json Service::partyContact(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const std::string ledgerGuid = request.text("ledgerGuid");
    const std::optional<std::string> phone = request.optionalText("phone");
    const std::optional<std::string> email = request.optionalText("email");
    const Json* ledger = company.ledgers.find(ledgerGuid);
    if (!ledger) {
        throw Refusal("Kovra has no ledger " + ledgerGuid + " for this company");
    }
    if (!phone && !email) {
        throw Refusal("Send a phone number or an e-mail address");
    }
    // Holds just the fields sent and replaces the stored record whole: a phone alone, sent after a
    // phone and an e-mail address, counts as a change and drops the address.
    Json contact = {{"ledgerGuid", ledgerGuid}};
    if (phone) {
        contact["phone"] = *phone;
    }
    if (email) {
        contact["email"] = *email;
    }
    const Json* earlier = company.contacts.find(ledgerGuid);
    if (earlier && *earlier == contact) {
        return rows(Json::array({{{"action", "unchanged"}}}));
    }
    const std::string partyName = (*ledger)["name"];
    const std::string kind = nameKey((*ledger)["group"]) == "vendor" ? "Vendor" : "Client";
    StagedEntry entry;
    entry.companyId = company.id;
    entry.kind = kind;
    entry.action = "contact";
    entry.guid = ledgerGuid;
    entry.summary = "Contact of " + partyName + ": " + phone.value_or("") + (phone && email ? ", " : "") +
                    email.value_or("");
    entry.payload = contact;
    // Added to the payload alone. In the stored contact the name would make the comparison above
    // fail when the same contact came again.
    entry.payload["name"] = partyName;
    company.contacts.put(ledgerGuid, contact);
    stage(std::move(entry));
    return rows(Json::array({{{"action", "staged"}}}));
}

// The first details for a ledger are stored directly. Later ones that differ go to staging while
// the stored copy stays, and applyApproved puts them in its place; until then, sending them again
// counts as a difference again.
Json Service::partyDetails(const RequestFields& request) {
    Company& company = ownCompany(request.integer("companyId"));
    const std::string ledgerGuid = request.text("ledgerGuid");
    const Json* ledger = company.ledgers.find(ledgerGuid);
    if (!ledger) {
        throw Refusal("Kovra has no ledger " + ledgerGuid + " for this company");
    }
    Json details = Json::object();
    for (const char* key : {"address", "pincode", "gst", "pan"}) {
        if (const auto value = request.optionalText(key)) {
            details[key] = *value;
        }
    }
    if (details.empty()) {
        throw Refusal("Send at least one of address, pincode, gst and pan");
    }
    // Empty text fails all three patterns, so these fields can be left out but not sent blank; the
    // address has no check.
    if (details.contains("pincode") && !std::regex_match(details["pincode"].get<std::string>(), pinPattern)) {
        throw Refusal("Invalid PIN code " + details["pincode"].get<std::string>());
    }
    if (details.contains("gst") && !std::regex_match(details["gst"].get<std::string>(), gstinPattern)) {
        throw Refusal("Invalid GSTIN " + details["gst"].get<std::string>());
    }
    if (details.contains("pan") && !std::regex_match(details["pan"].get<std::string>(), panPattern)) {
        throw Refusal("Invalid PAN " + details["pan"].get<std::string>());
    }
    const Json* earlier = company.details.find(ledgerGuid);
    if (!earlier) {
        company.details.put(ledgerGuid, details);
        return rows(Json::array({{{"action", "set"}}}));
    }
    // Whole sets are compared: sending just the PIN code when a PAN is also stored is a change,
    // and approval would drop the PAN.
    if (*earlier == details) {
        return rows(Json::array({{{"action", "unchanged"}}}));
    }
    // Details that differ from what the firm holds wait for someone to approve them.
    StagedEntry entry;
    entry.companyId = company.id;
    entry.kind = nameKey((*ledger)["group"]) == "vendor" ? "Vendor" : "Client";
    entry.action = "details";
    entry.guid = ledgerGuid;
    entry.summary = "New details of " + (*ledger)["name"].get<std::string>();
    entry.payload = details;
    entry.payload["ledgerGuid"] = ledgerGuid;
    entry.payload["name"] = (*ledger)["name"];
    stage(std::move(entry));
    return rows(Json::array({{{"action", "staged"}}}));
}

Json Service::twoWayGet(const RequestFields&) {
    const Firm& own = firm();
    return rows(Json::array({{{"two_way_enabled", own.twoWay ? 1 : 0},
                              {"reason", own.twoWay ? std::string() : own.twoWayReason}}}));
}

// Switching off keeps the user's name in the reason, which twoWayGet then returns; switching on
// clears it.
Json Service::twoWaySet(const RequestFields& request) {
    const bool on = request.truth("on");
    if (!mayApprove()) {
        throw Refusal("Only an Owner or a Partner can switch two-way sync");
    }
    Firm& own = firm();
    own.twoWay = on;
    own.twoWayReason = on ? std::string() : "Switched off by " + caller.user->userName;
    return rows(Json::array({{{"two_way_enabled", on ? 1 : 0}}}));
}

// Reading clears the request, so a second poll answers 0 until a sync is requested again. The loop
// does not stop at the first match, so one answer covers every waiting company of the firm.
Json Service::syncRequestPoll(const RequestFields&) {
    bool requested = false;
    for (Company& company : state.companies) {
        if (company.firm == caller.firmIndex && company.syncRequested) {
            requested = true;
            company.syncRequested = false;
        }
    }
    return rows(Json::array({{{"requested", requested ? 1 : 0}}}));
}

} // namespace kovrasim
