/*
 * Puts entry proposals to the simulated service and checks three outcomes: refusal with an exact
 * message, acceptance of a post, and acceptance of a void. The proposals start from valid ones
 * that StagingFixture builds, and small helpers change one place per call in a copy, so that an
 * answer can be traced to that change. Refusals are read from the raw answer, while an accepted
 * proposal gives a stage id through which the stored row is read back. The test of voids first
 * posts and approves the entries, then proposes their removal, so its steps depend on that order.
 */
#include "staging_fixture.h"

namespace kovra_sim_testing {
namespace {

using Pointer = SimJson::json_pointer;

// The proposal with the value at the place that the pointer names set, or taken out when it is absent.
SimJson with(SimJson proposal, const std::string& place, const std::optional<SimJson>& value) {
    // The place is a JSON pointer such as "/lines/0/debit", where 0 is an index because "lines" is
    // an array. A text that does not start with a slash makes the constructor throw.
    const Pointer pointer(place);
    if (value) {
        // Writing through a pointer creates what is absent, which is how a key foreign to the kind
        // gets in. An index equal to the array's length appends: "/lines/2" on a contra of two
        // lines gives it a third.
        proposal[pointer] = *value;
    } else {
        // The last step of the pointer is erased from its parent by key, so a place to take out
        // must be an object's member, as in "/lines/0/description"; erasing an array element by a
        // text key would throw. For a top-level place such as "/total" the parent pointer is empty
        // and names the whole proposal.
        proposal[pointer.parent_pointer()].erase(pointer.back());
    }
    // The proposal came in by value, so the caller's copy is unchanged and one base can serve many
    // rows of a table.
    return proposal;
}

// Passing std::nullopt picks the erasing branch of with(). A missing key differs from a key set to
// null: an absent "narration" is answered with "needs", a null one with "must be text".
SimJson without(const SimJson& proposal, const std::string& place) {
    return with(proposal, place, std::nullopt);
}

// Adds to the fixture the text form of an account id, which the tests need both inside expected
// messages and as a value of the wrong type.
class ProposalChecksTest : public StagingFixture {
protected:
    // A name that the fixture's accounts lack makes at() throw, so a misspelt account stops the
    // test instead of yielding an id of 0.
    [[nodiscard]] std::string id(const char* account) const { return std::to_string(accounts.at(account)); }
};

// Each proposal breaks one rule of the service and is valid in every other way.
TEST_F(ProposalChecksTest, ARefusedProposalSaysWhyAndStagesNothing) {
    const SimJson journal = this->journal("v-1", "JV/1", "1500.00");
    const SimJson contra = this->contra("v-2");
    const SimJson sale = this->sale("v-3");
    const SimJson purchase = this->purchase("v-4");
    // This receipt of 500.00 also allocates 500 to INV-1, so the rows on allocations have
    // something to spoil. Raising the allocation to 600 exceeds the amount and must be refused.
    const SimJson receipt = settlingReceipt("v-5", 500);
    const SimJson payment = this->payment("v-6");
    const SimJson lines = journal["lines"];
    // Signs in as a second user and registers a company there, giving an id that exists but is not
    // the caller's. The refusal expected for it has the same wording as the one for 424242, so the
    // answer does not reveal that the company exists.
    const std::int64_t otherFirms = [&] {
        const std::string khanna = signIn("khanna", "khanna");
        return registerCompany(khanna, "guid-khanna", "Khanna & Co.");
    }();
    // The id of INV-1 as text serves three ways: as an allocation that is no object, as an
    // "invoiceId" of the wrong type, and inside the message for a payment that tries to settle a
    // sales invoice.
    const std::string sales = std::to_string(invoiceId("INV-1"));
    // The message is compared whole, so a changed prefix, quote or id fails the row as surely as a
    // wrong reason does.
    struct Case {
        SimJson proposal;
        std::string message;
    };
    // Rows that would upset a second rule change both sides: debit and credit both become -10.00,
    // so the lines still balance and the sign is what gets refused. Where two rules are broken,
    // the message fixes which check speaks first: a journal cut to one line is also out of
    // balance, yet the answer is about the number of lines. Entry amounts must be text with two
    // decimals, so 1500.0 fails, while an allocation's amount must be a number, so "500.00" fails.
    // A bill line may be zero, a journal line may not.
    const Case cases[] = {
        // Kind and action.
        {with(journal, "/kind", "Journal (GST)"),
         "Bad request: \"kind\" must be Journal, Contra, Sales, Purchase, Receipt or Payment"},
        {with(journal, "/action", "delete"), "Bad request: \"action\" must be post or void"},
        // The keys that the kind and action need.
        {without(journal, "/narration"), "Bad request: a Journal to post needs \"narration\""},
        {without(contra, "/lines"), "Bad request: a Contra to post needs \"lines\""},
        {without(sale, "/branchName"), "Bad request: a Sales to post needs \"branchName\""},
        {without(purchase, "/total"), "Bad request: a Purchase to post needs \"total\""},
        {without(receipt, "/moneyId"), "Bad request: a Receipt to post needs \"moneyId\""},
        {without(payment, "/partyId"), "Bad request: a Payment to post needs \"partyId\""},
        {without(payment, "/alterId"), "Bad request: a Payment to post needs \"alterId\""},
        {without(removal(journal), "/summary"), "Bad request: a Journal to void needs \"summary\""},
        {without(removal(sale), "/reason"), "Bad request: a Sales to void needs \"reason\""},
        // Keys that belong to another kind or action.
        {with(journal, "/partyId", accounts.at("Sharma Stores")),
         "Bad request: \"partyId\" has no place in a Journal to post"},
        {with(contra, "/moneyId", accounts.at("Cash")),
         "Bad request: \"moneyId\" has no place in a Contra to post"},
        {with(sale, "/amount", "1180.00"), "Bad request: \"amount\" has no place in a Sales to post"},
        {with(purchase, "/notes", receipt["notes"]),
         "Bad request: \"notes\" has no place in a Purchase to post"},
        {with(receipt, "/lines", lines), "Bad request: \"lines\" has no place in a Receipt to post"},
        {with(payment, "/total", "300.00"), "Bad request: \"total\" has no place in a Payment to post"},
        {with(journal, "/reason", "Cancelled"), "Bad request: \"reason\" has no place in a Journal to post"},
        {with(removal(receipt), "/narration", ""),
         "Bad request: \"narration\" has no place in a Receipt to void"},
        {with(removal(sale), "/lines", sale["lines"]),
         "Bad request: \"lines\" has no place in a Sales to void"},
        {with(removal(payment), "/partyId", accounts.at("Iyer Agencies")),
         "Bad request: \"partyId\" has no place in a Payment to void"},
        {with(journal, "/memo", "x"), "Bad request: \"memo\" has no place in a Journal to post"},
        // The types of the common keys.
        {with(journal, "/companyId", std::to_string(companyId)),
         "Bad request: \"companyId\" must be an integer"},
        {with(journal, "/guid", "  "), "The entry has no GUID"},
        {with(journal, "/alterId", "50"), "Bad request: \"alterId\" must be an integer"},
        {with(journal, "/date", "05/04/2026"), "Bad request: \"date\" must be a date written yyyy-MM-dd"},
        {with(journal, "/number", 17), "Bad request: \"number\" must be text"},
        {with(journal, "/narration", nullptr), "Bad request: \"narration\" must be text"},
        {with(removal(journal), "/reason", "Deleted"),
         "Bad request: \"reason\" must be Cancelled or Optional"},
        {with(removal(journal), "/summary", "  "),
         "Bad request: \"summary\" must be a line for the approver"},
        // Amounts as text with exactly two decimals.
        {with(journal, "/lines/0/debit", "1500"),
         "Bad request: a line's \"debit\" must be an amount with two decimals"},
        {with(journal, "/lines/0/debit", "1500.5"),
         "Bad request: a line's \"debit\" must be an amount with two decimals"},
        {with(journal, "/lines/0/debit", "1500.000"),
         "Bad request: a line's \"debit\" must be an amount with two decimals"},
        {with(journal, "/lines/0/debit", "1,500.00"),
         "Bad request: a line's \"debit\" must be an amount with two decimals"},
        {with(journal, "/lines/0/debit", 1500.0),
         "Bad request: a line's \"debit\" must be an amount with two decimals"},
        {with(with(journal, "/lines/0/debit", "-10.00"), "/lines/1/credit", "-10.00"),
         "Bad request: a line's \"debit\" must be above zero"},
        {with(with(journal, "/lines/0/debit", "0.00"), "/lines/1/credit", "0.00"),
         "Bad request: a line's \"debit\" must be above zero"},
        {with(receipt, "/amount", 500.0),
         "Bad request: the entry's \"amount\" must be an amount with two decimals"},
        {with(receipt, "/amount", "0.00"), "Bad request: the entry's \"amount\" must be above zero"},
        {with(sale, "/total", "1180"),
         "Bad request: the bill's \"total\" must be an amount with two decimals"},
        {with(sale, "/lines/0/amount", "-1.00"), "Bad request: a line's \"amount\" must be zero or more"},
        {with(purchase, "/lines/0/amount", 300),
         "Bad request: a line's \"amount\" must be an amount with two decimals"},
        // Lines.
        {with(journal, "/lines/0/credit", "1500.00"),
         "Bad request: a line carries either a debit or a credit"},
        {without(journal, "/lines/0/debit"), "Bad request: a line carries either a debit or a credit"},
        {with(journal, "/lines", SimJson::array({lines[0]})), "A journal needs at least two lines"},
        {with(journal, "/lines/0", "Cash 1500.00"), "Bad request: every line must be an object"},
        {with(journal, "/lines/0/amount", "1500.00"),
         "Bad request: \"amount\" has no place in a line of a Journal"},
        {with(sale, "/lines/0/debit", "1180.00"), "Bad request: \"debit\" has no place in a line of a Sales"},
        {with(journal, "/lines/1/credit", "1499.99"),
         "The lines do not balance: debits 1500.00, credits 1499.99"},
        {with(contra, "/lines/2", contra["lines"][1]),
         "A contra moves money between two accounts, in two lines"},
        {with(contra, "/lines/1/accountId", accounts.at("HDFC Bank")),
         "A contra's two lines name the same account"},
        {with(sale, "/lines", SimJson::array()), "A bill needs its lines"},
        {with(sale, "/total", "1000.00"), "The bill total 1000.00 is not the sum of its lines 1180.00"},
        {without(sale, "/lines/0/description"),
         "Bad request: a line's \"description\" must be an object or null"},
        {with(purchase, "/lines/0/description", "none"),
         "Bad request: a line's \"description\" must be an object or null"},
        // Accounts of the firm's catalog, on the side that the kind needs.
        {with(journal, "/lines/1/accountId", 999), "Kovra has no account 999"},
        {with(journal, "/lines/1/accountId", id("HDFC Bank")),
         "Bad request: a line's \"accountId\" must be an integer"},
        {with(sale, "/lines/0/accountId", 999), "Kovra has no account 999"},
        {with(sale, "/partyId", 999), "Kovra has no account 999"},
        {with(sale, "/partyId", accounts.at("Iyer Agencies")),
         "Account " + id("Iyer Agencies") + " (Iyer Agencies) is not a client"},
        {with(purchase, "/partyId", accounts.at("Sharma Stores")),
         "Account " + id("Sharma Stores") + " (Sharma Stores) is not a vendor"},
        {with(receipt, "/partyId", accounts.at("Iyer Agencies")),
         "Account " + id("Iyer Agencies") + " (Iyer Agencies) is not a client"},
        {with(payment, "/partyId", accounts.at("Sharma Stores")),
         "Account " + id("Sharma Stores") + " (Sharma Stores) is not a vendor"},
        {with(payment, "/partyId", id("Iyer Agencies")),
         "Bad request: the entry's \"partyId\" must be an integer"},
        {with(receipt, "/moneyId", accounts.at("Sales")),
         "Account " + id("Sales") + " (Sales) is not a cash or bank account"},
        {with(payment, "/moneyId", 999), "Kovra has no account 999"},
        // Branches.
        {with(sale, "/branchId", 9), "Kovra has no branch 9"},
        {with(sale, "/branchName", nullptr), "Bad request: \"branchName\" must be text"},
        // Allocations against the party's invoices.
        {with(receipt, "/notes/allocations", SimJson::array()),
         "Bad request: \"notes\" must hold a list of allocations"},
        {with(receipt, "/notes/note", "cheque"), "Bad request: \"notes\" must hold a list of allocations"},
        {with(receipt, "/notes/allocations/0", sales), "Bad request: every allocation must be an object"},
        {with(receipt, "/notes/allocations/0/invoiceId", sales),
         "Bad request: an allocation's \"invoiceId\" must be an integer"},
        {without(receipt, "/notes/allocations/0/invoiceNumber"),
         "Bad request: an allocation's \"invoiceNumber\" must be text"},
        {with(receipt, "/notes/allocations/0/amount", "500.00"),
         "Bad request: an allocation's \"amount\" must be a number"},
        {without(receipt, "/notes/allocations/0/balance"),
         "Bad request: an allocation's \"balance\" must be a number"},
        {with(receipt, "/notes/allocations/0/amount", 0),
         "Bad request: an allocation's \"amount\" must be above zero"},
        {with(receipt, "/notes/allocations/0/invoiceId", invoiceId("B-9")),
         "Kovra has no sales invoice " + std::to_string(invoiceId("B-9"))},
        {with(receipt, "/notes/allocations/0/invoiceId", 424242), "Kovra has no sales invoice 424242"},
        {with(receipt, "/notes/allocations/0/invoiceId", invoiceId("INV-2")),
         "Invoice INV-2 is not a bill of Sharma Stores"},
        {with(receipt, "/notes/allocations/0/amount", 600),
         "The allocations add up to 600.00, more than the amount 500.00"},
        {with(payment, "/notes", receipt["notes"]), "Kovra has no purchase invoice " + sales},
        // The company is the caller's.
        {with(journal, "/companyId", otherFirms), "Unknown company " + std::to_string(otherFirms)},
        {with(journal, "/companyId", 424242), "Unknown company 424242"},
    };
    // EXPECT lets the loop go on after a failed row, and the printed proposal tells which row it
    // was. The table is also run against one service, so a refusal must leave nothing behind that
    // would change a later answer.
    for (const Case& each : cases) {
        const Answer answer = propose(each.proposal);
        // The refusal is read from the status inside the reply's envelope, where 0 stands for
        // refused.
        EXPECT_EQ(answer.envelope["status"], 0) << each.proposal;
        EXPECT_EQ(answer.message(), each.message) << each.proposal;
    }
    // Nothing valid is proposed in this test, so a single refused proposal that was staged after
    // all would show here as a row. The check comes once at the end and does not say which
    // proposal it was.
    EXPECT_EQ(list().data()["rs0"].size(), 0u);
}

// Sends valid proposals of the six kinds, with variants that are easy to refuse by mistake:
// reversed keys, a bill without a branch, and money that settles an invoice.
TEST_F(ProposalChecksTest, AValidProposalOfEveryKindWaitsWithItsSummary) {
    const SimJson journal = this->journal("v-8", "JV/8", "75.50");
    SimJson backwards = SimJson::object();
    std::vector<std::string> keys;
    for (const auto& [key, value] : journal.items()) {
        // Inserting at the front reverses the sequence that items() gives, so keys a, b, c are
        // written back as c, b, a. The service has to find the fields by name, not by position.
        keys.insert(keys.begin(), key);
    }
    for (const std::string& key : keys) {
        backwards[key] = journal[key];
    }
    // Pays the bill B-9 of Iyer Agencies in full: its total of 300 less the 300 allocated leaves a
    // balance of 0. The payment's own amount is 300.00 as well, so the allocations reach the limit
    // without passing it.
    SimJson settlingPayment = payment("v-9");
    // The innermost braces form one allocation object and the pair around them makes it a list of
    // one. Without that pair "allocations" would be an object, not the list that the service asks
    // for.
    settlingPayment["notes"] = {{"allocations",
                                 {{{"invoiceId", invoiceId("B-9")},
                                   {"invoiceNumber", "B-9"},
                                   {"invoiceTotal", 300},
                                   {"amount", 300},
                                   {"balance", 0}}}}};
    // The summary is the line expected from the service: kind, number, date and amount, then the
    // party for the kinds that have one. A journal or contra ends after the amount.
    struct Case {
        SimJson proposal;
        std::string summary;
    };
    // The rows use distinct first arguments, v-1 to v-10, since the count at the end expects a
    // separate entry for each. The two sales share the number SI/7 and must still both wait. The
    // second sale shows how a bill without a branch is written: "branchId" is left out, but
    // "branchName" stays as an empty text because the key is required.
    const Case cases[] = {
        {this->journal("v-1", "JV/1", "1500.00"), "Journal JV/1 of 2026-04-05, 1500.00"},
        {backwards, "Journal JV/8 of 2026-04-05, 75.50"},
        {contra("v-2"), "Contra CT/4 of 2026-04-07, 2500.00"},
        {sale("v-3"), "Sales SI/7 of 2026-04-08, 1180.00, Sharma Stores"},
        {without(with(sale("v-10"), "/branchName", ""), "/branchId"),
         "Sales SI/7 of 2026-04-08, 1180.00, Sharma Stores"},
        {purchase("v-4"), "Purchase INV/77 of 2026-04-09, 300.00, Iyer Agencies"},
        {receipt("v-5", "500.00"), "Receipt RC/9 of 2026-04-06, 500.00, Sharma Stores"},
        {settlingReceipt("v-6", 1180), "Receipt RC/9 of 2026-04-06, 1180.00, Sharma Stores"},
        {payment("v-7"), "Payment PY/3 of 2026-04-10, 300.00, Iyer Agencies"},
        {settlingPayment, "Payment PY/3 of 2026-04-10, 300.00, Iyer Agencies"},
    };
    for (const Case& each : cases) {
        // add() returns the stage id and entry() reads the row under it, so what is checked is the
        // stored entry and not the reply to the proposal.
        const SimJson row = entry(add(each.proposal));
        EXPECT_EQ(row["stage_status"], "Pending") << each.proposal;
        EXPECT_EQ(row["kind"], each.proposal["kind"]);
        EXPECT_EQ(row["action"], "post");
        EXPECT_EQ(row["summary"], each.summary);
        // The payload must equal the proposal as sent, so the service may neither drop a field nor
        // rewrite an amount such as "75.50" as a number.
        EXPECT_EQ(row["payload"], each.proposal);
    }
    // The limit of 50 is well above the ten rows of the table, so the page size cannot hide a
    // missing or a merged entry.
    EXPECT_EQ(list({{"limit", 50}}).data()["rs0"].size(), std::size(cases));
}

// Posts one entry of each kind, approves them, then proposes to void each for both permitted
// reasons.
TEST_F(ProposalChecksTest, ARemovalOfEveryKindIsTakenForWhatTheBooksHold) {
    const SimJson posts[] = {journal("v-1", "JV/1", "10.00"), contra("v-2"), sale("v-3"), purchase("v-4"),
                             receipt("v-5", "500.00"),        payment("v-6")};
    std::vector<std::int64_t> ids;
    for (const SimJson& each : posts) {
        ids.push_back(add(each));
    }
    // The approval comes before the voids, so the posts are no longer waiting for a decision when
    // their removal is proposed.
    decide(ids, "approve");
    for (const SimJson& each : posts) {
        // The second round proposes a void of the same entry while the first is still undecided.
        // The row read back must carry "Optional" then, with nothing left of "Cancelled".
        for (const char* reason : {"Cancelled", "Optional"}) {
            const SimJson proposal = removal(each, reason);
            const SimJson row = entry(add(proposal));
            EXPECT_EQ(row["kind"], each["kind"]);
            EXPECT_EQ(row["action"], "void");
            EXPECT_EQ(row["stage_status"], "Pending");
            // A void brings its own summary, which the service must keep word for word, whereas
            // the summary of a post is checked against a line built from its fields.
            EXPECT_EQ(row["summary"], proposal["summary"]);
            EXPECT_EQ(row["payload"], proposal) << "a second reason replaces the first while it waits";
        }
    }
}

} // namespace
} // namespace kovra_sim_testing
