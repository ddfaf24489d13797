/*
 * Checks one proposal against a firm's books and answers what is needed to file it, with a summary
 * for the approver. The checks go from shape to meaning: kind and action, the exact set of keys,
 * the common fields, then the lines and amounts of the kind. The first failure throws a Refusal,
 * so a result means that every check for its kind and action passed. The firm is only read.
 * Malformed requests are refused with 400, while conflicts with the books mostly leave the status
 * to Refusal's default.
 */
#include "proposal_checks.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

namespace kovrasim {

namespace {

// A new kind needs its own branch in keysOf and checkProposal too, because the last branch in both
// treats whatever is left as a receipt or payment.
const std::set<std::string> proposalKinds = {"Journal", "Contra", "Sales", "Purchase", "Receipt", "Payment"};
// The groups in which the agent finds cash and bank accounts.
const std::set<std::string> moneyGroups = {"bank a/c", "cash", "bank accounts", "cash-in-hand",
                                           "bank od a/c"};
// The minus sign is let through so that "-5.00" gets the message about its size rather than its
// form. "12.5" and "1,250.00" do not match.
const std::regex amountText("^-?\\d+\\.\\d{2}$");

struct Key {
    const char* name;
    bool required;
};

// The keys that a proposal of the kind takes for the action.
std::vector<Key> keysOf(const std::string& kind, const std::string& action) {
    // These seven are common to each kind and action.
    std::vector<Key> keys = {{"companyId", true}, {"kind", true},   {"guid", true},  {"alterId", true},
                             {"date", true},      {"number", true}, {"action", true}};
    // A void names the entry and the reason but carries no narration, lines or amounts, whatever
    // the kind.
    if (action == "void") {
        keys.insert(keys.end(), {{"reason", true}, {"summary", true}});
        return keys;
    }
    keys.push_back({"narration", true});
    if (kind == "Journal" || kind == "Contra") {
        keys.push_back({"lines", true});
    } else if (kind == "Sales" || kind == "Purchase") {
        keys.insert(
            keys.end(),
            {{"partyId", true}, {"branchId", false}, {"branchName", true}, {"total", true}, {"lines", true}});
    } else {
        keys.insert(keys.end(), {{"partyId", true}, {"moneyId", true}, {"amount", true}, {"notes", false}});
    }
    return keys;
}

// The match is exact in both directions: a missing required key and an unknown key are both
// refused. The later checks rely on this when they index members such as "lines" directly, which
// on a const object is valid only for a key that exists.
void checkKeys(const Json& proposal, const std::string& kind, const std::string& action) {
    const std::vector<Key> keys = keysOf(kind, action);
    for (const Key& key : keys) {
        // Only presence is tested; a null value passes here and is left to the type checks.
        if (key.required && !proposal.contains(key.name)) {
            throw Refusal("Bad request: a " + kind + " to " + action + " needs \"" + key.name + "\"", 400);
        }
    }
    for (const auto& [name, value] : proposal.items()) {
        if (std::none_of(keys.begin(), keys.end(), [&](const Key& key) { return name == key.name; })) {
            throw Refusal("Bad request: \"" + name + "\" has no place in a " + kind + " to " + action, 400);
        }
    }
}

// An amount the agent sends as text: two decimals, "." and no grouping.
double amountIn(const Json& object, const std::string& key, const std::string& where, bool zeroAllowed) {
    // An absent key reads as null, so it is refused with the same message as a value of the wrong
    // type.
    const Json& value = object.value(key, Json());
    if (!value.is_string() || !std::regex_match(value.get<std::string>(), amountText)) {
        throw Refusal("Bad request: " + where + " \"" + key + "\" must be an amount with two decimals", 400);
    }
    const double amount = std::stod(value.get<std::string>());
    // Zero is accepted for the lines of a bill alone; the other callers need an amount above zero.
    if (amount < 0 || (!zeroAllowed && amount == 0)) {
        throw Refusal("Bad request: " + where + " \"" + key + "\" must be " +
                          (zeroAllowed ? "zero or more" : "above zero"),
                      400);
    }
    return amount;
}

// Neither "5" nor 5.0 is accepted, as the first is text and the second a floating-point number.
std::int64_t integerIn(const Json& object, const std::string& key, const std::string& where) {
    const Json& value = object.value(key, Json());
    if (!value.is_number_integer()) {
        throw Refusal("Bad request: " + where + " \"" + key + "\" must be an integer", 400);
    }
    return value.get<std::int64_t>();
}

// The reference points into the firm's accounts, so it holds only while they stay unchanged.
const Account& accountOf(const Firm& firm, std::int64_t id) {
    const Account* account = firm.accounts.byId(id);
    if (!account) {
        throw Refusal("Kovra has no account " + std::to_string(id));
    }
    return *account;
}

// An account whose group is not found gets an empty key, which equals no side and no money group,
// so it is refused both as a party and as a cash or bank account.
std::string groupKeyOf(const Firm& firm, const Account& account) {
    for (const AccountGroup& group : firm.accountGroups) {
        if (group.id == account.groupId) {
            return nameKey(group.name);
        }
    }
    return {};
}

// A line of the kind: an object of the members that the kind takes, whose accountId is an account.
void checkLine(const Json& line, const Firm& firm, const std::set<std::string>& taken,
               const std::string& kind) {
    if (!line.is_object()) {
        throw Refusal("Bad request: every line must be an object", 400);
    }
    // The caller passes the members allowed for its kind, so "debit" in a bill's line is refused
    // here. Which of them must be present is left to the caller.
    for (const auto& [name, value] : line.items()) {
        if (!taken.contains(name)) {
            throw Refusal("Bad request: \"" + name + "\" has no place in a line of a " + kind, 400);
        }
    }
    // The account itself is not needed; the call is made for the refusal when it does not exist.
    accountOf(firm, integerIn(line, "accountId", "a line's"));
}

// The party of a bill, receipt or payment: a client for sales and receipts, a vendor for the others.
const Account& partyOf(const Json& proposal, const Firm& firm, const std::string& kind,
                       const std::string& where) {
    const Account& party = accountOf(firm, integerIn(proposal, "partyId", where));
    // Written in lower case to match what nameKey makes of the group's name.
    const std::string side = kind == "Sales" || kind == "Receipt" ? "client" : "vendor";
    if (groupKeyOf(firm, party) != side) {
        throw Refusal("Account " + std::to_string(party.id) + " (" + party.name + ") is not a " + side);
    }
    return party;
}

// The amount that the summary shows: the debits.
double checkJournalLines(const Json& proposal, const Firm& firm, const std::string& kind) {
    const Json& lines = proposal["lines"];
    if (!lines.is_array() || lines.size() < 2) {
        throw Refusal("A journal needs at least two lines");
    }
    if (kind == "Contra" && lines.size() != 2) {
        throw Refusal("A contra moves money between two accounts, in two lines");
    }
    double debits = 0;
    double credits = 0;
    for (const Json& line : lines) {
        checkLine(line, firm, {"accountId", "debit", "credit"}, kind);
        // Equal answers mean that the line has both members or neither, and both cases are wrong.
        if (line.contains("debit") == line.contains("credit")) {
            throw Refusal("Bad request: a line carries either a debit or a credit", 400);
        }
        if (line.contains("debit")) {
            debits += amountIn(line, "debit", "a line's", false);
        } else {
            credits += amountIn(line, "credit", "a line's", false);
        }
    }
    // Sums of binary fractions are rarely exact: 0.10 + 0.20 differs from 0.30 in the last bits.
    // The smallest real difference is 0.01, so half of that separates rounding from a true
    // imbalance.
    if (std::fabs(debits - credits) > 0.005) {
        throw Refusal("The lines do not balance: debits " + money(debits) + ", credits " + money(credits));
    }
    // The loop has already proved that both lines have an integer accountId.
    if (kind == "Contra" && lines[0]["accountId"] == lines[1]["accountId"]) {
        throw Refusal("A contra's two lines name the same account");
    }
    return debits;
}

// Gives the number 7 and the text "7" the same form, so branch ids match whichever way a row or a
// proposal writes them.
std::string textOf(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Whether a branch row of the firm has this id under any of the names its rows use for it.
bool hasBranch(const Json& rows, const Json& id) {
    for (const Json& row : rows) {
        if (!row.is_object()) {
            continue;
        }
        // Each name is tried even after one was present with another id, so a row matches if any
        // of them fits.
        for (const char* key : {"branch_id", "branchId", "idBranch", "id"}) {
            if (row.contains(key) && textOf(row[key]) == textOf(id)) {
                return true;
            }
        }
    }
    return false;
}

double checkBill(const Json& proposal, const Firm& firm, const std::string& kind) {
    partyOf(proposal, firm, kind, "the bill's");
    if (!proposal["branchName"].is_string()) {
        throw Refusal("Bad request: \"branchName\" must be text", 400);
    }
    // The branch id is optional and is looked up only when given; the name is required but is
    // checked only for being text.
    if (proposal.contains("branchId") && !hasBranch(firm.branches, proposal["branchId"])) {
        throw Refusal("Kovra has no branch " + textOf(proposal["branchId"]));
    }
    const double total = amountIn(proposal, "total", "the bill's", false);
    const Json& lines = proposal["lines"];
    if (!lines.is_array() || lines.empty()) {
        throw Refusal("A bill needs its lines");
    }
    double sum = 0;
    for (const Json& line : lines) {
        checkLine(line, firm, {"accountId", "amount", "description"}, kind);
        // A line of 0.00 is allowed, though the bill's total must be above zero.
        sum += amountIn(line, "amount", "a line's", true);
        const Json& description = line.value("description", Json());
        // value() gives null for a missing member as well, so contains is needed to tell a missing
        // description, which is refused, from an explicit null, which is accepted.
        if (!line.contains("description") || !(description.is_null() || description.is_object())) {
            throw Refusal("Bad request: a line's \"description\" must be an object or null", 400);
        }
    }
    // The same half-unit tolerance as for journals: lines of 1000.00, 90.00 and 90.00 fit a total
    // of 1180.00, while a total of 1180.01 is refused.
    if (std::fabs(sum - total) > 0.005) {
        throw Refusal("The bill total " + money(total) + " is not the sum of its lines " + money(sum));
    }
    return total;
}

// An allocation as the agent writes it, against an invoice of the party on the books; answers its amount.
double checkAllocation(const Json& allocation, const Firm& firm, const std::string& kind,
                       const Account& party) {
    if (!allocation.is_object()) {
        throw Refusal("Bad request: every allocation must be an object", 400);
    }
    const std::int64_t invoiceId = integerIn(allocation, "invoiceId", "an allocation's");
    if (!allocation.value("invoiceNumber", Json()).is_string()) {
        throw Refusal("Bad request: an allocation's \"invoiceNumber\" must be text", 400);
    }
    // Unlike the amounts elsewhere in a proposal, these are JSON numbers, not text. The loop must
    // come before the amount is read below.
    for (const char* key : {"invoiceTotal", "amount", "balance"}) {
        if (!allocation.value(key, Json()).is_number()) {
            throw Refusal(std::string("Bad request: an allocation's \"") + key + "\" must be a number", 400);
        }
    }
    const double amount = allocation["amount"].get<double>();
    if (amount <= 0) {
        throw Refusal("Bad request: an allocation's \"amount\" must be above zero", 400);
    }
    const std::string invoiceKind = kind == "Receipt" ? "sales" : "purchase";
    // The id and the kind must both match, so a receipt cannot settle a purchase invoice that is
    // found under the given id.
    const auto invoice = std::find_if(firm.invoices.begin(), firm.invoices.end(), [&](const Invoice& each) {
        return each.id == invoiceId && each.kind == invoiceKind;
    });
    if (invoice == firm.invoices.end()) {
        throw Refusal("Kovra has no " + invoiceKind + " invoice " + std::to_string(invoiceId));
    }
    if (invoice->partyId != party.id) {
        throw Refusal("Invoice " + invoice->number + " is not a bill of " + party.name);
    }
    return amount;
}

// The party and the money account are settled first, since the allocations are checked against the
// party and their sum against the amount.
double checkMovement(const Json& proposal, const Firm& firm, const std::string& kind) {
    const Account& party = partyOf(proposal, firm, kind, "the entry's");
    const Account& cash = accountOf(firm, integerIn(proposal, "moneyId", "the entry's"));
    if (!moneyGroups.contains(groupKeyOf(firm, cash))) {
        throw Refusal("Account " + std::to_string(cash.id) + " (" + cash.name +
                      ") is not a cash or bank account");
    }
    const double amount = amountIn(proposal, "amount", "the entry's", false);
    if (proposal.contains("notes")) {
        const Json& notes = proposal["notes"];
        // "allocations" must be the only member and must not be empty; an entry that settles no
        // invoice leaves "notes" out altogether.
        if (!notes.is_object() || notes.size() != 1 || !notes.value("allocations", Json()).is_array() ||
            notes["allocations"].empty()) {
            throw Refusal("Bad request: \"notes\" must hold a list of allocations", 400);
        }
        double allocated = 0;
        for (const Json& allocation : notes["allocations"]) {
            allocated += checkAllocation(allocation, firm, kind, party);
        }
        // Only an excess is refused. With an amount of 1000.00, allocations of 600.00 and 300.00
        // pass and leave 100.00 unallocated, while a sum of 1000.01 is refused.
        if (allocated > amount + 0.005) {
            throw Refusal("The allocations add up to " + money(allocated) + ", more than the amount " +
                          money(amount));
        }
    }
    return amount;
}

} // namespace

CheckedProposal checkProposal(const Json& proposal, const Firm& firm) {
    const RequestFields fields(proposal);
    CheckedProposal checked;
    checked.kind = fields.text("kind");
    if (!proposalKinds.contains(checked.kind)) {
        badField("kind", "Journal, Contra, Sales, Purchase, Receipt or Payment");
    }
    checked.action = fields.text("action");
    if (checked.action != "post" && checked.action != "void") {
        badField("action", "post or void");
    }
    // Must follow the checks of kind and action, which choose the keys, and precede everything
    // that indexes the proposal directly.
    checkKeys(proposal, checked.kind, checked.action);
    // Read only for the check; the value is not part of the result.
    static_cast<void>(fields.integer("companyId"));
    checked.guid = fields.text("guid");
    if (nameKey(checked.guid).empty()) {
        throw Refusal("The entry has no GUID");
    }
    static_cast<void>(fields.integer("alterId"));
    const std::string date = fields.text("date");
    if (!isIsoDate(date)) {
        badField("date", "a date written yyyy-MM-dd");
    }
    const std::string number = fields.text("number");
    if (checked.action == "void") {
        const std::string reason = fields.text("reason");
        if (reason != "Cancelled" && reason != "Optional") {
            badField("reason", "Cancelled or Optional");
        }
        // A void has no amount to describe, so its summary comes with the proposal; for a post it
        // is composed below.
        checked.summary = fields.text("summary");
        if (nameKey(checked.summary).empty()) {
            badField("summary", "a line for the approver");
        }
        return checked;
    }
    static_cast<void>(fields.text("narration"));
    const std::string& kind = checked.kind;
    // Becomes the debits of a journal or contra, the total of a bill, or the amount of a receipt
    // or payment.
    double amount = 0;
    if (kind == "Journal" || kind == "Contra") {
        amount = checkJournalLines(proposal, firm, kind);
    } else if (kind == "Sales" || kind == "Purchase") {
        amount = checkBill(proposal, firm, kind);
    } else {
        amount = checkMovement(proposal, firm, kind);
    }
    checked.summary = kind + " " + number + " of " + date + ", " + money(amount);
    // Journals and contras never get here with a party, because checkKeys refuses the key for
    // them. For the other kinds partyOf has already found the account.
    if (proposal.contains("partyId")) {
        checked.summary += ", " + accountOf(firm, proposal["partyId"]).name;
    }
    return checked;
}

} // namespace kovrasim
