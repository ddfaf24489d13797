/*
 * Runs journal and contra vouchers from a simulated Tally through a stager and checks what reaches
 * the simulated service. A test builds a voucher with the fixture, passes it to handle() and
 * compares the outcome with three traces: the request bodies the service recorded, the notes told
 * to the user, and the memory of sent vouchers. In these tests `done` goes with a request to the
 * stage path, `other` with none, and `failed` with a note and no remembered voucher. The traces
 * belong to the fixture and pile up during a test, so loops that count requests or notes clear
 * them between cases.
 */
#include "staging_fixture.h"

#include "run_task.h"

#include "common/failures.h"

#include <vector>

namespace staging_testing {
namespace {

using testing_support::runTask;

class JournalStagingTest : public StagingFixture {
protected:
    // The body of a journal or contra proposal, as the service must receive it.
    std::string postBody(const TallyVoucher& voucher, const QString& kind, const QString& narration,
                         const QString& lines) const {
        // The tests compare this text with the recorded body character for character, so key order
        // and spacing count, not just the JSON meaning. The ids and the alterId stand without
        // quotes while the voucher number is quoted. The date is fixed because the fixture dates
        // its vouchers 12 June 2024.
        return QStringLiteral(R"({"companyId":%1,"kind":"%2","guid":"%3","alterId":%4,"date":"2024-06-12",)"
                              R"("number":"%5","action":"post","narration":"%6","lines":[%7]})")
            .arg(QString::number(companyId), kind, voucher.guid, QString::number(voucher.alterId),
                 voucher.number, narration, lines)
            .toStdString();
    }

    // The amount is passed as finished text with two decimals, so a test states the exact
    // rendering it expects. The side becomes the key itself, giving for example
    // {"accountId":7,"debit":"2500.00"} for account 7.
    static QString line(qint64 accountId, const char* side, const char* amount) {
        return QStringLiteral(R"({"accountId":%1,"%2":"%3"})")
            .arg(QString::number(accountId), QString::fromLatin1(side), QString::fromLatin1(amount));
    }

    // These ask the running service for the id at each call instead of storing it, so they stay
    // right after serveBranches() has put a new service in place.
    qint64 rent() const { return accountId("Rent", "Indirect Expenses"); }
    qint64 hdfc() const { return accountId("HDFC Bank", "Bank Accounts"); }
    qint64 icici() const { return accountId("ICICI Bank", "Bank Accounts"); }
};

TEST_F(JournalStagingTest, AJournalIsProposedWithItsLinesAndRemembered) {
    // Plan amounts are paise with debits negative: -250000 is a debit of 2500.00, -50050 one of
    // 500.50, and 300050 the credit of 3000.50 that balances them.
    const TallyVoucher voucher =
        tallyVoucher({"Journal",
                      "17",
                      {{"Rent", -250000}, {"Office Expenses", -50050}, {"HDFC Bank", 300050}},
                      {},
                      "",
                      "",
                      "June rent"});
    auto journals = stager(EntryKind::journal);
    EXPECT_EQ(handle(*journals, voucher), ScreenOutcome::done);

    // The lines are expected in the order of the voucher's entries, with the sign gone and the
    // side carrying its meaning.
    const QString lines = line(rent(), "debit", "2500.00") + QLatin1Char(',') +
                          line(accountId("Office Expenses", "Indirect Expenses"), "debit", "500.50") +
                          QLatin1Char(',') + line(hdfc(), "credit", "3000.50");
    EXPECT_EQ(stageBodies(), std::vector{postBody(voucher, "Journal", "June rent", lines)});
    EXPECT_EQ(notes, QStringList{QStringLiteral("Journal 17: sent for approval")});
    // The value remembered under the voucher's guid is the service account of its first line, here
    // Rent, and not an id of the proposal.
    EXPECT_EQ(memory.sent, (QMap<QString, qint64>{{voucher.guid, rent()}}));
}

TEST_F(JournalStagingTest, AContraFromOneBankToAnotherHasOneDebitAndOneCredit) {
    const TallyVoucher voucher =
        tallyVoucher({"Contra", "4", {{"ICICI Bank", -1000000}, {"HDFC Bank", 1000000}}});
    EXPECT_EQ(handle(*stager(EntryKind::contra), voucher), ScreenOutcome::done);
    const QString lines =
        line(icici(), "debit", "10000.00") + QLatin1Char(',') + line(hdfc(), "credit", "10000.00");
    EXPECT_EQ(stageBodies(), std::vector{postBody(voucher, "Contra", "", lines)});
    EXPECT_EQ(notes, QStringList{QStringLiteral("Contra 4: sent for approval")});
    // As with a journal, the first line decides the remembered account, so it is the debited ICICI
    // Bank.
    EXPECT_EQ(memory.sent.value(voucher.guid), icici());
}

TEST_F(JournalStagingTest, ContrasThatDoNotMoveMoneyBetweenTwoAccountsAreLeftToTheOneWayRoad) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, tallysim::Paise>> entries;
    };
    // Each case balances and breaks one condition: both ledgers must be cash or bank, they must
    // differ, and there must be exactly two lines. In the last case all three ledgers are cash or
    // bank, so the line count alone turns it away.
    const std::vector<Case> cases{
        {"a ledger outside cash and bank debited", {{"Rent", -5000}, {"Cash", 5000}}},
        {"a ledger outside cash and bank credited", {{"ICICI Bank", -5000}, {"Rent", 5000}}},
        {"one bank on both sides", {{"HDFC Bank", -5000}, {"HDFC Bank", 5000}}},
        {"three lines", {{"HDFC Bank", -3000}, {"ICICI Bank", -2000}, {"Cash", 5000}}},
    };
    auto contras = stager(EntryKind::contra);
    for (const Case& item : cases) {
        const TallyVoucher voucher = tallyVoucher({"Contra", "9", item.entries});
        EXPECT_EQ(handle(*contras, voucher), ScreenOutcome::other) << item.label;
    }
    // Checked once after the loop, since nothing is cleared between the cases: a single request,
    // note or remembered voucher from any of them would show here.
    EXPECT_TRUE(stageBodies().empty());
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_TRUE(memory.sent.isEmpty());
}

TEST_F(JournalStagingTest, SixtyAmountLinesAreProposedAndSixtyOneAreNot) {
    struct Case {
        int debitLines;
        ScreenOutcome outcome;
    };
    // The bank line comes on top of the debit lines, so 59 debits make the 60 lines still accepted
    // and 60 debits make 61.
    const std::vector<Case> cases{{59, ScreenOutcome::done}, {60, ScreenOutcome::other}};
    auto journals = stager(EntryKind::journal);
    for (const Case& item : cases) {
        VoucherPlan plan{"Journal", std::to_string(item.debitLines + 1), {}};
        for (int index = 0; index < item.debitLines; ++index) {
            // Two ledgers take turns, so the same account comes up many times. With 59 debits
            // there are 30 lines for Rent and 29 for Office Expenses, and the 60 lines expected in
            // the request show that equal accounts are not merged.
            plan.entries.emplace_back(index % 2 == 0 ? "Rent" : "Office Expenses", -100);
        }
        // One credit balances the debits of 100 paise each, for example 5900 against 59 of them,
        // so that only the number of lines can change the outcome.
        plan.entries.emplace_back("HDFC Bank", 100 * item.debitLines);
        // Without this the request of the first case would still be recorded, and the second would
        // seem to have sent 60 lines.
        kovra->clearRequests();
        EXPECT_EQ(handle(*journals, tallyVoucher(plan)), item.outcome) << plan.number << " lines";
        const std::vector<kovrasim::RecordedRequest> sent = kovra->requestsTo(stagePath);
        // When nothing was sent there is no front() to read, so the count falls back to 0.
        const std::size_t linesSent = sent.empty() ? 0 : sent.front().json()["lines"].size();
        EXPECT_EQ(linesSent, item.outcome == ScreenOutcome::done ? 60u : 0u) << plan.number << " lines";
    }
}

TEST_F(JournalStagingTest, FractionsOfAPaisaNeitherCountNorBalance) {
    // Tally writes whole paise; these are the amounts as a reader could still meet them.
    struct Case {
        const char* label;
        std::vector<VoucherLine> lines;
        ScreenOutcome outcome;
        std::size_t linesSent;
    };
    // Amounts here are in rupees, debit first and credit second. A difference of 0.004 is less
    // than half a paisa and passes as balanced, while 0.006 is over half and does not. In the last
    // case both lines fall away as zero, which leaves nothing to propose.
    const std::vector<Case> cases{
        {"a line of 0.004 is neither counted nor sent",
         {{"Rent", 100, 0}, {"Round Off", 0.004, 0}, {"HDFC Bank", 0, 100}},
         ScreenOutcome::done,
         2},
        {"debits over credits by 0.004",
         {{"Rent", 100.004, 0}, {"HDFC Bank", 0, 100}},
         ScreenOutcome::done,
         2},
        {"debits over credits by 0.006",
         {{"Rent", 100.006, 0}, {"HDFC Bank", 0, 100}},
         ScreenOutcome::other,
         0},
        {"two lines of 0.004", {{"Rent", 0.004, 0}, {"HDFC Bank", 0, 0.004}}, ScreenOutcome::other, 0},
    };
    auto journals = stager(EntryKind::journal);
    // Plans hold whole paise and cannot express these fractions. A normal voucher is therefore
    // read once, and its lines are replaced in a copy for each case.
    const TallyVoucher read = tallyVoucher({"Journal", "30", {{"Rent", -10000}, {"HDFC Bank", 10000}}});
    for (const Case& item : cases) {
        TallyVoucher voucher = read;
        voucher.lines = QList<VoucherLine>(item.lines.begin(), item.lines.end());
        kovra->clearRequests();
        EXPECT_EQ(handle(*journals, voucher), item.outcome) << item.label;
        const std::vector<kovrasim::RecordedRequest> sent = kovra->requestsTo(stagePath);
        EXPECT_EQ(sent.empty() ? 0 : sent.front().json()["lines"].size(), item.linesSent) << item.label;
    }
}

TEST_F(JournalStagingTest, OnlyVouchersOfTheStagersOwnTypeNameAreTaken) {
    struct Case {
        const char* type;
        EntryKind kind;
        ScreenOutcome outcome;
    };
    // Case and outer spaces do not matter, but the rest of the name must match in full. "Journal
    // (GST)" begins with Journal and is still refused by all four kinds of stager, and a plain
    // Journal is not taken by the contra stager.
    const std::vector<Case> cases{
        {"Journal", EntryKind::journal, ScreenOutcome::done},
        {" journal ", EntryKind::journal, ScreenOutcome::done},
        {"JOURNAL", EntryKind::journal, ScreenOutcome::done},
        {"Journal (GST)", EntryKind::journal, ScreenOutcome::other},
        {"Journal (GST)", EntryKind::contra, ScreenOutcome::other},
        {"Journal (GST)", EntryKind::sales, ScreenOutcome::other},
        {"Journal (GST)", EntryKind::purchase, ScreenOutcome::other},
        {"Journal", EntryKind::contra, ScreenOutcome::other},
    };
    const TallyVoucher read = tallyVoucher({"Journal", "31", {{"Rent", -10000}, {"HDFC Bank", 10000}}});
    for (const Case& item : cases) {
        TallyVoucher voucher = read;
        // The type is changed on the copy and not in Tally, so the cases share one voucher with
        // the same guid and balanced lines, and the type name is what differs.
        voucher.type = QString::fromLatin1(item.type);
        EXPECT_EQ(handle(*stager(item.kind), voucher), item.outcome)
            << item.type << " to the " << entryKindText(item.kind).toStdString() << " stager";
    }
}

TEST_F(JournalStagingTest, OldVouchersAreProposedOnlyWhenProposedBeforeOrRemoved) {
    struct Case {
        const char* label;
        bool proposedBefore;
        bool cancelled;
        ScreenOutcome outcome;
        const char* note;
    };
    // An old voucher with no record of an earlier proposal is left alone. A remembered one goes
    // out again as a normal proposal, and a cancelled one goes out as a removal even though the
    // memory does not know it.
    const std::vector<Case> cases{
        {"never proposed", false, false, ScreenOutcome::other, nullptr},
        {"proposed before and changed since", true, false, ScreenOutcome::done,
         "Journal 40: sent for approval"},
        {"cancelled since", false, true, ScreenOutcome::done, "Journal 40: removal sent for approval"},
    };
    for (const Case& item : cases) {
        // Each case starts from an empty memory, otherwise the guids and old ids of the case
        // before would still be there.
        memory = ScreenMemory{};
        memory.old = QSet<qint64>{};
        auto journals = stager(EntryKind::journal);
        const TallyVoucher first = tallyVoucher({"Journal", "40", {{"Rent", -10000}, {"HDFC Bank", 10000}}});
        ASSERT_EQ(handle(*journals, first), ScreenOutcome::done) << item.label;
        // Approval gives the service an entry for the voucher, which the cancelled case needs: a
        // removal of a voucher without an entry is skipped.
        approvePending();
        // Staging began after the voucher was made, and the memory knows of it only what the case says.
        memory.old = QSet<qint64>{first.masterId};
        memory.sent.clear();
        if (item.proposedBefore) {
            // The 1 is only a filler that marks the guid as known. The check at the end expects
            // the Rent account in its place, which shows that a new proposal overwrites the value.
            memory.sent.insert(first.guid, 1);
        }
        // The change is made in Tally and read back, so the voucher keeps its guid and masterId
        // but carries a new alterId, as an edited voucher would.
        const TallyVoucher now = changedInTally(first.guid, [&](tallysim::Voucher& voucher) {
            voucher.cancelled = item.cancelled;
            voucher.narration = "changed";
        });
        notes.clear();
        kovra->clearRequests();
        EXPECT_EQ(handle(*journals, now), item.outcome) << item.label;
        EXPECT_EQ(notes, item.note ? QStringList{QString::fromLatin1(item.note)} : QStringList{})
            << item.label;
        EXPECT_EQ(requestsTo(stagePath), item.outcome == ScreenOutcome::done ? 1u : 0u) << item.label;
        // For the cancelled case 0 is expected: sending a removal adds nothing to the memory of
        // sent vouchers.
        EXPECT_EQ(memory.sent.value(first.guid, 0), item.proposedBefore ? rent() : 0) << item.label;
    }
}

TEST_F(JournalStagingTest, ALedgerWithoutAServiceAccountHoldsTheVoucherBackAndIsAskedForOnce) {
    auto journals = stager(EntryKind::journal);
    const TallyVoucher first = tallyVoucher({"Journal", "5", {{"Rent", -10000}, {"Suspense Ledger", 10000}}});
    EXPECT_EQ(handle(*journals, first), ScreenOutcome::failed);
    // The counts are taken after the first failure, when the lookup has already been made. The
    // second voucher must leave both unchanged, so the stager has to remember a missing account as
    // well as a found one.
    const std::size_t groupLists = requestsTo(groupListPath);
    const std::size_t accountLists = requestsTo(accountListPath);

    const TallyVoucher second = tallyVoucher({"Journal", "6", {{"Suspense Ledger", -500}, {"Rent", 500}}});
    EXPECT_EQ(handle(*journals, second), ScreenOutcome::failed);
    EXPECT_EQ(notes, (QStringList{QStringLiteral(R"(Journal 5: Kovra has no account "Suspense Ledger")"),
                                  QStringLiteral(R"(Journal 6: Kovra has no account "Suspense Ledger")")}));
    EXPECT_EQ(requestsTo(groupListPath), groupLists);
    EXPECT_EQ(requestsTo(accountListPath), accountLists);
    EXPECT_TRUE(stageBodies().empty());
    EXPECT_TRUE(memory.sent.isEmpty());
}

TEST_F(JournalStagingTest, AContraIsLookedUpBeforeItsShapeIsJudged) {
    // Rent is outside cash and bank, so judged by shape this contra would be `other`. The `failed`
    // outcome and the note show that the missing account is noticed first.
    const TallyVoucher voucher = tallyVoucher({"Contra", "7", {{"Suspense Ledger", -500}, {"Rent", 500}}});
    EXPECT_EQ(handle(*stager(EntryKind::contra), voucher), ScreenOutcome::failed);
    EXPECT_EQ(notes, QStringList{QStringLiteral(R"(Contra 7: Kovra has no account "Suspense Ledger")")});
    EXPECT_TRUE(stageBodies().empty());
}

TEST_F(JournalStagingTest, NamesThatDifferOnlyInCaseOrSpacesShareOneLookup) {
    auto journals = stager(EntryKind::journal);
    const TallyVoucher first = tallyVoucher({"Journal", "8", {{"Rent", -10000}, {"HDFC Bank", 10000}}});
    ASSERT_EQ(handle(*journals, first), ScreenOutcome::done);
    const std::size_t groupLists = requestsTo(groupListPath);

    TallyVoucher second = tallyVoucher({"Journal", "9", {{"Rent", -20000}, {"HDFC Bank", 20000}}});
    // Only the ledger names of the copy are altered. The lookup must find the accounts stored
    // under "Rent" and "HDFC Bank" without another group list request, and the proposal must carry
    // the same ids.
    second.lines[0].ledger = QStringLiteral(" RENT ");
    second.lines[1].ledger = QStringLiteral("hdfc bank");
    EXPECT_EQ(handle(*journals, second), ScreenOutcome::done);
    EXPECT_EQ(requestsTo(groupListPath), groupLists);
    const QString lines =
        line(rent(), "debit", "200.00") + QLatin1Char(',') + line(hdfc(), "credit", "200.00");
    EXPECT_EQ(stageBodies().back(), postBody(second, "Journal", "", lines));
}

TEST_F(JournalStagingTest, ARefusalOfTheServiceHoldsTheVoucherBackWithItsMessage) {
    struct Case {
        const char* label;
        std::string path;
    };
    const std::vector<Case> cases{
        {"the proposal refused", stagePath},
        {"the account lookup refused", groupListPath},
    };
    for (const Case& item : cases) {
        notes.clear();
        kovra->setFault(item.path, kovrasim::Fault::refuse("The books of June are closed"));
        const TallyVoucher voucher =
            tallyVoucher({"Journal", "12", {{"Rent", -10000}, {"HDFC Bank", 10000}}});
        // A new stager is made for each case. One kept from the first case would already know both
        // accounts, would not ask for the group list again, and so would never meet the second
        // fault.
        EXPECT_EQ(handle(*stager(EntryKind::journal), voucher), ScreenOutcome::failed) << item.label;
        EXPECT_EQ(notes, QStringList{QStringLiteral("Journal 12: The books of June are closed")})
            << item.label;
        EXPECT_TRUE(memory.sent.isEmpty()) << item.label;
        kovra->clearFaults();
    }
}

TEST_F(JournalStagingTest, AnExpiredSessionEndsTheRunInsteadOfHoldingTheVoucherBack) {
    struct Case {
        const char* label;
        bool accountsKnown;
    };
    const std::vector<Case> cases{{"while looking up accounts", false}, {"while proposing", true}};
    for (const Case& item : cases) {
        // The case before ended its session, so each case gets a new service and login. The stager
        // has to be made after this call because it is built on the api object that the call
        // replaces.
        serveBranches(kovrasim::Json::array());
        notes.clear();
        auto journals = stager(EntryKind::journal);
        if (item.accountsKnown) {
            // Looking up both accounts beforehand leaves the proposal as the first request to meet
            // the expired session. Without it both cases would stop at the lookup.
            ASSERT_TRUE(runTask(journals->account(QStringLiteral("Rent"))));
            ASSERT_TRUE(runTask(journals->account(QStringLiteral("HDFC Bank"))));
        }
        kovra->expireSessions();
        const TallyVoucher voucher =
            tallyVoucher({"Journal", "13", {{"Rent", -10000}, {"HDFC Bank", 10000}}});
        try {
            static_cast<void>(handle(*journals, voucher));
            // Reached only if handle() returns. An ended session has to come out as an exception,
            // since a `failed` outcome would blame this one voucher.
            ADD_FAILURE() << item.label << ": the voucher was answered";
        } catch (const ApiException& refusal) {
            EXPECT_TRUE(refusal.sessionEnded()) << item.label;
        }
        EXPECT_TRUE(notes.isEmpty()) << item.label;
        EXPECT_TRUE(memory.sent.isEmpty()) << item.label;
    }
}

} // namespace
} // namespace staging_testing
