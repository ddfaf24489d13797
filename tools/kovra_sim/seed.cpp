/*
 * Builds the service's starting state from a JSON seed and supplies a built-in demo seed. loadSeed
 * loads each firm and then the users, who refer to firms by name. Within a firm the order is
 * groups, accounts, invoices, entries, because an entry's allocations are looked up among the
 * invoices already loaded. One counter, state.nextId, numbers the records of all firms, so
 * changing the order of loading changes the ids. Groups and party accounts that the seed only
 * mentions are made on first use.
 */
#include "seed.h"

#include "demo_books.h"

#include <fstream>
#include <sstream>

namespace kovrasim {

namespace {

// A missing member reads as null here, so it fails the same test as one of the wrong type. The
// caller's "where" tells which record is at fault.
std::string textOf(const Json& object, const char* key, const std::string& where) {
    const Json& value = object.value(key, Json());
    if (!value.is_string()) {
        throw SeedError(where + ": \"" + key + "\" must be text");
    }
    return value.get<std::string>();
}

// Finds the group by nameKey or makes it, so "client " reaches an existing "Client" and the first
// spelling is kept. The reference points into a vector that a later call may grow; use it before
// calling this again.
AccountGroup& groupIn(Firm& firm, ServiceState& state, const std::string& name) {
    for (AccountGroup& group : firm.accountGroups) {
        if (nameKey(group.name) == nameKey(name)) {
            return group;
        }
    }
    firm.accountGroups.push_back({state.nextId++, name, std::nullopt});
    return firm.accountGroups.back();
}

std::int64_t accountIn(Firm& firm, ServiceState& state, const std::string& groupName,
                       const std::string& name) {
    // Copies the id instead of keeping the reference. The group is made first if needed, so a new
    // group takes a lower id than its new account.
    const std::int64_t groupId = groupIn(firm, state, groupName).id;
    if (const Account* existing = firm.accounts.find(groupId, name)) {
        return existing->id;
    }
    return firm.accounts.add({state.nextId++, name, groupId, std::nullopt}).id;
}

// Numbers each invoice before its party is resolved, so a party account made on the way takes a
// later id than the invoice. A sales invoice belongs to an account under "Client", a purchase to
// one under "Vendor".
void loadInvoices(const Json& list, Firm& firm, ServiceState& state) {
    for (const Json& seeded : list) {
        const std::string where = "invoice of " + firm.name;
        Invoice invoice;
        invoice.id = state.nextId++;
        invoice.kind = textOf(seeded, "kind", where);
        if (invoice.kind != "sales" && invoice.kind != "purchase") {
            throw SeedError(where + ": \"kind\" must be sales or purchase");
        }
        const bool sales = invoice.kind == "sales";
        invoice.number = textOf(seeded, "number", where);
        invoice.date = textOf(seeded, "date", where);
        if (!isIsoDate(invoice.date)) {
            throw SeedError(where + ": \"date\" must be written yyyy-MM-dd");
        }
        invoice.partyId = accountIn(firm, state, sales ? "Client" : "Vendor", textOf(seeded, "party", where));
        const double total = seeded.value("total", 0.0);
        // The total matters only when the seed gives no lines. A sales total of 118 then makes one
        // line with debit 118 and one with credit 118; a purchase has the credit line first.
        invoice.lines = seeded.value(
            "lines", Json::array({{{"debit", sales ? total : 0.0}, {"credit", sales ? 0.0 : total}},
                                  {{"debit", sales ? 0.0 : total}, {"credit", sales ? total : 0.0}}}));
        // A seeded description replaces the default whole, with no merging, and may be any JSON
        // value. The default names the party as clientId for sales and vendorId for purchases.
        invoice.description =
            seeded.value("description", Json{{"journalType", sales ? "SalesInvoice" : "Purchase"},
                                             {"invoiceNo", invoice.number},
                                             {sales ? "clientId" : "vendorId", invoice.partyId}});
        if (seeded.contains("descriptionAsText")) {
            invoice.descriptionAsText = seeded["descriptionAsText"].get<bool>();
        }
        firm.invoices.push_back(std::move(invoice));
    }
}

// Each entry takes two ids, one for its line and one for the entry itself. Receipts go with
// "Client" accounts and sales invoices, payments with "Vendor" accounts and purchase invoices.
void loadEntries(const Json& list, Firm& firm, ServiceState& state) {
    for (const Json& seeded : list) {
        const std::string where = "entry of " + firm.name;
        PartyEntry entry;
        entry.lineId = state.nextId++;
        entry.entryId = state.nextId++;
        entry.kind = textOf(seeded, "kind", where);
        if (entry.kind != "receipt" && entry.kind != "payment") {
            throw SeedError(where + ": \"kind\" must be receipt or payment");
        }
        const bool receipt = entry.kind == "receipt";
        entry.partyId = accountIn(firm, state, receipt ? "Client" : "Vendor", textOf(seeded, "party", where));
        entry.date = seeded.value("date", std::string());
        entry.amount = seeded.value("amount", 0.0);
        entry.description = seeded.value("description", std::string());
        Json allocations = Json::array();
        for (const Json& allocation : seeded.value("allocations", Json::array())) {
            const std::string number = textOf(allocation, "invoice", where);
            // Zero can mark "not found" because loadSeed starts the ids at 1001. The number must
            // match exactly and the kind must fit the entry; the party is not compared. If several
            // invoices match, the last one wins.
            std::int64_t invoiceId = 0;
            for (const Invoice& invoice : firm.invoices) {
                if (invoice.number == number && invoice.kind == (receipt ? "sales" : "purchase")) {
                    invoiceId = invoice.id;
                }
            }
            if (invoiceId == 0) {
                throw SeedError(where + ": no invoice " + number);
            }
            allocations.push_back({{"invoiceId", invoiceId}, {"amount", allocation.value("amount", 0.0)}});
        }
        // Seeded notes replace the ones built from the allocations, yet the allocations were still
        // resolved above, so an unknown invoice number fails either way.
        entry.notes = seeded.value("notes", Json{{"allocations", allocations}});
        if (seeded.contains("notesKey")) {
            entry.notesKey = textOf(seeded, "notesKey", where);
            if (entry.notesKey != "json_notes" && entry.notesKey != "notes") {
                throw SeedError(where + ": \"notesKey\" must be json_notes or notes");
            }
        }
        if (seeded.contains("notesAsText")) {
            entry.notesAsText = seeded["notesAsText"].get<bool>();
        }
        firm.entries.push_back(std::move(entry));
    }
}

Firm loadFirm(const Json& seeded, ServiceState& state) {
    Firm firm;
    firm.name = textOf(seeded, "name", "a firm");
    const std::string where = "firm " + firm.name;
    firm.billingAccountId = seeded.value("billingAccountId", std::int64_t{0});
    firm.twoWay = seeded.value("twoWay", false);
    firm.twoWayReason = seeded.value("twoWayReason", std::string());
    firm.looseNumbers = seeded.value("looseNumbers", false);
    firm.payloadAsText = seeded.value("payloadAsText", false);
    // Kept in a named variable because items() only refers to the object; iterating over the items
    // of a temporary could leave the loop with a dangling reference.
    const Json shapes = seeded.value("replyShapes", Json::object());
    for (const auto& [endpoint, shape] : shapes.items()) {
        try {
            // replyShapeFrom reports through Refusal, the error of a request. Here the seed is at
            // fault, so it is passed on as a SeedError that names the firm.
            firm.replyShapes[endpoint] = replyShapeFrom(endpoint, shape);
        } catch (const Refusal& refused) {
            throw SeedError(where + ": " + refused.what());
        }
    }
    firm.branches = seeded.value("branches", Json::array());
    for (const Json& group : seeded.value("accountGroups", Json::array())) {
        AccountGroup& made = groupIn(firm, state, textOf(group, "name", where));
        // A null or missing nature leaves the group as it is. As groupIn may return a group listed
        // earlier, a repeated name with a nature sets it on that same group.
        if (group.value("nature", Json()).is_string()) {
            made.nature = group["nature"].get<std::string>();
        }
    }
    for (const Json& account : seeded.value("accounts", Json::array())) {
        accountIn(firm, state, textOf(account, "group", where), textOf(account, "name", where));
    }
    loadInvoices(seeded.value("invoices", Json::array()), firm, state);
    loadEntries(seeded.value("entries", Json::array()), firm, state);
    // These templates are stored as given: the payload is copied unread, and no id is drawn for
    // them here.
    for (const Json& entry : seeded.value("toTally", Json::array())) {
        ToTallyTemplate made;
        made.kind = textOf(entry, "kind", where);
        made.payload = entry.value("payload", Json::object());
        made.status = entry.value("status", std::string("Approved"));
        made.summary = entry.value("summary", std::string());
        firm.toTally.push_back(std::move(made));
    }
    return firm;
}

} // namespace

// Firms must be loaded before users, since a user keeps the index of the firm in state.firms. That
// index holds only while the firms are neither reordered nor removed.
ServiceState loadSeed(const Json& document) {
    if (!document.is_object()) {
        throw SeedError("A seed is a JSON object");
    }
    ServiceState state;
    state.nextId = 1001;
    state.pageSize = document.value("pageSize", 50);
    for (const Json& firm : document.value("firms", Json::array())) {
        state.firms.push_back(loadFirm(firm, state));
    }
    for (const Json& seeded : document.value("users", Json::array())) {
        User user;
        user.id = state.nextId++;
        user.userName = textOf(seeded, "userName", "a user");
        user.password = textOf(seeded, "password", "user " + user.userName);
        if (seeded.value("role", Json()).is_string()) {
            user.role = seeded["role"].get<std::string>();
        }
        user.signInShape = seeded.value("signIn", std::string("flat"));
        const std::string firmName = textOf(seeded, "firm", "user " + user.userName);
        bool found = false;
        // Firm names are compared exactly here, not through nameKey, so case and blanks count. The
        // loop runs to the end, so of two firms with the same name the later one is taken.
        for (std::size_t index = 0; index < state.firms.size(); ++index) {
            if (state.firms[index].name == firmName) {
                user.firm = index;
                found = true;
            }
        }
        if (!found) {
            throw SeedError("user " + user.userName + ": no firm " + firmName);
        }
        state.users.push_back(std::move(user));
    }
    return state;
}

Json readSeedFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        throw SeedError("Cannot read the seed file " + path);
    }
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions turned off, a syntax error yields a discarded value, which becomes a
    // SeedError naming the file. Only the syntax is checked here; loadSeed checks the content.
    Json document = Json::parse(text.str(), nullptr, false);
    if (document.is_discarded()) {
        throw SeedError("The seed file " + path + " is not JSON");
    }
    return document;
}

namespace {

// Writes the demo data in the same form as a seed file, so it passes through loadSeed and its
// checks like any other seed. It gives no pageSize, so loadSeed uses 50.
Json makeDemoSeed() {
    const Json groups = Json::array({{{"name", "Client"}, {"nature", nullptr}},
                                     {{"name", "Vendor"}, {"nature", nullptr}},
                                     {{"name", "Bank Accounts"}, {"nature", "Assets"}},
                                     {{"name", "Cash-in-Hand"}, {"nature", "Assets"}},
                                     {{"name", "Sales Accounts"}, {"nature", "Income"}},
                                     {{"name", "Purchase Accounts"}, {"nature", "Expenses"}},
                                     {{"name", "Duties & Taxes"}, {"nature", "Liabilities"}},
                                     {{"name", "Indirect Expenses"}, {"nature", "Expenses"}},
                                     {{"name", "Direct Expenses"}, {"nature", "Expenses"}},
                                     {{"name", "Current Liabilities"}, {"nature", "Liabilities"}},
                                     {{"name", "Capital Account"}, {"nature", "Liabilities"}}});
    // demoBooks receives the common groups and returns further ones, which are appended to a copy.
    // The common list itself stays unchanged because the second firm uses it too.
    const DemoBooks books = demoBooks(groups);
    Json demoGroups = groups;
    demoGroups.insert(demoGroups.end(), books.accountGroups.begin(), books.accountGroups.end());
    // One amount is text and the other a number; both keep their form, since loadFirm copies the
    // payload without converting it.
    const Json toTally = Json::array(
        {{{"kind", "Client"},
          {"payload",
           {{"name", "Kovra Walk-in Customer"}, {"phone", "080-4000 1234"}, {"email", "walkin@example.in"}}}},
         {{"kind", "Vendor"}, {"payload", {{"name", "Kovra Courier Services"}, {"phone", "080-4000 5678"}}}},
         {{"kind", "Receipt"},
          {"payload",
           {{"partyName", "Kovra Walk-in Customer"},
            {"moneyName", "Cash"},
            {"amount", "2500.00"},
            {"date", "2026-05-10"},
            {"entryId", 90001},
            {"narration", "Counter sale settled on Kovra"}}}},
         {{"kind", "Payment"},
          {"payload",
           {{"partyName", "Kovra Courier Services"},
            {"moneyName", "HDFC Bank"},
            {"amount", 1200},
            {"date", "2026-06-15"},
            {"entryId", 90002},
            {"narration", "Courier charges for May"}}}}});
    const Json demoFirm = {
        {"name", "Kovra Demo Traders"},
        {"billingAccountId", 501},
        {"twoWay", true},
        {"branches", Json::array({{{"branch_id", 1}, {"branch_name", "Head Office"}, {"status", "Active"}}})},
        {"accountGroups", demoGroups},
        {"accounts", books.accounts},
        {"invoices", books.invoices},
        {"toTally", toTally}};
    // This firm differs from the first: two-way sync is off with a reason, the branch list is sent
    // as "array", and its branches use other member names. It has no accounts, invoices or
    // toTally, which loadFirm reads as empty lists.
    const Json otherFirm = {
        {"name", "Khanna & Co."},
        {"billingAccountId", 502},
        {"twoWay", false},
        {"twoWayReason", "Two-way sync is not part of this plan"},
        {"replyShapes", {{"branches", {{"list", "array"}}}}},
        {"branches", Json::array({{{"branchId", "MUM"}, {"branchName", "Mumbai"}, {"is_active", 1}},
                                  {{"branchId", "PUN"}, {"branchName", "Pune"}, {"is_active", 1}}})},
        {"accountGroups", groups}};
    // Each user has a different signIn value. The "firm" texts must equal the firm names above, or
    // loadSeed throws.
    const Json users = Json::array({{{"userName", "demo"},
                                     {"password", "demo"},
                                     {"role", "Owner"},
                                     {"firm", "Kovra Demo Traders"},
                                     {"signIn", "flat"}},
                                    {{"userName", "partner"},
                                     {"password", "partner"},
                                     {"role", "Partner"},
                                     {"firm", "Kovra Demo Traders"},
                                     {"signIn", "nested"}},
                                    {{"userName", "staff"},
                                     {"password", "staff"},
                                     {"role", "Staff"},
                                     {"firm", "Kovra Demo Traders"},
                                     {"signIn", "rows"}},
                                    {{"userName", "khanna"},
                                     {"password", "khanna"},
                                     {"role", "Owner"},
                                     {"firm", "Khanna & Co."},
                                     {"signIn", "authorize"}}});
    return {{"firms", Json::array({demoFirm, otherFirm})}, {"users", users}};
}

} // namespace

// Returns a copy, so a caller may change its seed without affecting later calls.
Json demoSeed() {
    // Tests start a service from it every time, so the demo company is turned into books only once.
    static const Json seed = makeDemoSeed();
    return seed;
}

} // namespace kovrasim
