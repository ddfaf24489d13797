/*
 * Checks two pieces that staging is built on: the proposal that asks the service to void an entry,
 * and the lookup of account ids by group. The void tests first get a journal proposed and
 * approved, then mark a copy of the voucher and send its removal, reading the outcome, the notes
 * and the request body. The lookup tests compare a whole hash, so a surplus account fails them as
 * a lacking one does. Each test talks to simulators that the fixture starts afresh.
 */
#include "staging_fixture.h"

#include "run_task.h"

#include "common/failures.h"
#include "sync/stage_void.h"
#include "sync/staging_proposal.h"

#include <QHash>

#include <vector>

namespace staging_testing {
namespace {

using testing_support::runTask;

class StageVoidTest : public StagingFixture {
protected:
    // A journal of Tally that the service holds an entry for: proposed and approved.
    TallyVoucher proposedJournal(const std::string& number) {
        // The two entries balance: -150000 paise debits Rent and 150000 credits the bank.
        const TallyVoucher voucher = tallyVoucher(
            {"Journal", number, {{"Rent", -150000}, {"HDFC Bank", 150000}}, {}, "", "", "June rent"});
        // The entry must exist on the service before it can be voided, hence a full proposal and
        // approval. Notes and requests are cleared afterwards, so what a test reads next comes
        // from the removal alone.
        EXPECT_EQ(handle(*stager(EntryKind::journal), voucher), ScreenOutcome::done);
        approvePending();
        notes.clear();
        kovra->clearRequests();
        return voucher;
    }

    // Skips the stager and sends the offer directly. The label opens each note, as in "Journal 21:
    // removal sent for approval".
    ScreenOutcome removal(const TallyVoucher& voucher) {
        const QString label = QStringLiteral("Journal ") + voucher.number;
        return runTask(
            sendOffer(*api, voidOffer(proposalStart(companyId, QStringLiteral("Journal"), voucher), voucher,
                                      label, [this](const QString& line) { notes.append(line); })));
    }
};

TEST_F(StageVoidTest, TheReasonAndSummaryFollowWhatTallyMarked) {
    struct Case {
        const char* number;
        bool cancelled;
        bool optional;
        const char* reason;
    };
    // The third case sets both marks and shows that the cancelled one decides the reason.
    const std::vector<Case> cases{
        {"21", true, false, "Cancelled"},
        {"22", false, true, "Optional"},
        {"23", true, true, "Cancelled"},
    };
    for (const Case& item : cases) {
        TallyVoucher voucher = proposedJournal(item.number);
        // The marks go on the copy read back, not on the voucher in Tally, which the removal does
        // not need.
        voucher.isCancelled = item.cancelled;
        voucher.isOptional = item.optional;
        EXPECT_EQ(removal(voucher), ScreenOutcome::done) << item.number;
        // The body is compared as text, so the order of the keys counts too. The json delimiter is
        // needed because the summary holds )" itself, which would end a plain raw string. For
        // number 22 the summary becomes "Void Journal 22 of 2024-06-12 (Optional)".
        const QString expected =
            QStringLiteral(R"({"companyId":%1,"kind":"Journal","guid":"%2","alterId":%3,"date":"2024-06-12",)"
                           R"json("number":"%4","action":"void","reason":"%5",)json"
                           R"json("summary":"Void Journal %4 of 2024-06-12 (%5)"})json")
                .arg(QString::number(companyId), voucher.guid, QString::number(voucher.alterId),
                     QString::fromLatin1(item.number), QString::fromLatin1(item.reason));
        EXPECT_EQ(stageBodies(), std::vector<std::string>{expected.toStdString()}) << item.number;
        EXPECT_EQ(notes,
                  QStringList{QStringLiteral("Journal %1: removal sent for approval").arg(item.number)});
    }
}

TEST_F(StageVoidTest, AVoucherTheServiceHoldsNoEntryForIsSkippedSilently) {
    TallyVoucher voucher = tallyVoucher({"Journal", "24", {{"Rent", -100}, {"HDFC Bank", 100}}});
    voucher.isCancelled = true;
    EXPECT_EQ(removal(voucher), ScreenOutcome::skipped);
    // The request does go out: the skip follows from the service's answer, not from a check made
    // beforehand.
    EXPECT_EQ(requestsTo(stagePath), 1u);
    EXPECT_TRUE(notes.isEmpty());
}

TEST_F(StageVoidTest, OtherRefusalsHoldTheVoucherBackWithTheirMessageAndAnEndedSessionPassesOn) {
    struct Case {
        const char* label;
        kovrasim::Fault fault;
        // Null marks the case that must throw instead of leaving a note.
        const char* note;
    };
    // Only a refusal that carries the NOLINK code itself may be skipped. A longer word that starts
    // with the same letters fails, and so does the right code on a 503 reply.
    const std::vector<Case> cases{
        {"a refusal with a message", kovrasim::Fault::refuse("Removals are switched off for this firm"),
         "Journal 25: Removals are switched off for this firm"},
        {"a refusal that reads like a removal but is not NOLINK",
         kovrasim::Fault::refuse("NOLINKS are not allowed"), "Journal 25: NOLINKS are not allowed"},
        {"NOLINK on a reply the service could not give",
         kovrasim::Fault::refuse("NOLINK: Kovra holds no entry made from this voucher", 503),
         "Journal 25: NOLINK: Kovra holds no entry made from this voucher"},
        {"an expired session", kovrasim::Fault::endSession(kovrasim::SessionEnd::Unauthorized), nullptr},
    };
    for (const Case& item : cases) {
        TallyVoucher voucher = proposedJournal("25");
        voucher.isOptional = true;
        // Set only now, because the proposal in proposedJournal posts to the same path and would
        // meet the fault.
        kovra->setFault(stagePath, item.fault);
        if (item.note) {
            EXPECT_EQ(removal(voucher), ScreenOutcome::failed) << item.label;
            EXPECT_EQ(notes, QStringList{QString::fromLatin1(item.note)}) << item.label;
        } else {
            try {
                static_cast<void>(removal(voucher));
                ADD_FAILURE() << item.label << ": no refusal";
            } catch (const ApiException& refusal) {
                EXPECT_TRUE(refusal.sessionEnded()) << item.label;
            }
            EXPECT_TRUE(notes.isEmpty()) << item.label;
        }
        kovra->clearFaults();
        // A new service and a new sign-in, so that an ended session or the entry of this round
        // does not reach the next.
        serveBranches(kovrasim::Json::array());
    }
}

class AccountsByNameTest : public StagingFixture {
protected:
    QHash<QString, qint64> accounts(const QStringList& groups) {
        return runTask(accountsByName(*api, groups));
    }
};

TEST_F(AccountsByNameTest, EachGroupInTurnAndAGroupTheServiceLacksIsPassedOver) {
    // The last name differs in case and has a trailing space, yet must find its group.
    const QHash<QString, qint64> found =
        accounts({QStringLiteral("Indirect Expenses"), QStringLiteral("No Such Group"),
                  QStringLiteral("direct expenses ")});
    const QHash<QString, qint64> expected{
        {QStringLiteral("rent"), accountId("Rent", "Indirect Expenses")},
        {QStringLiteral("office expenses"), accountId("Office Expenses", "Indirect Expenses")},
        {QStringLiteral("round off"), accountId("Round Off", "Indirect Expenses")},
        {QStringLiteral("binding wire"), accountId("Binding Wire", "Indirect Expenses")},
        {QStringLiteral("freight inward"), accountId("Freight Inward", "Direct Expenses")},
    };
    EXPECT_EQ(found, expected);
    // The group list is asked for once per name, the missing one included; accounts are read only
    // for the two groups found.
    EXPECT_EQ(requestsTo(groupListPath), 3u);
    EXPECT_EQ(requestsTo(accountListPath), 2u);
}

TEST_F(AccountsByNameTest, LaterRowsAndLaterGroupsReplaceEarlierOnesAndBadRowsAreLeftOut) {
    // The second group's accounts come back as a service may write them.
    const std::string rows = R"({"status":1,"data":{"rs0":[)"
                             R"({"account_id":"61","account_name":" RENT "},)"
                             R"({"account_id":62,"account_name":"Rent"},)"
                             R"({"account_id":68,"account_name":"CASH"},)"
                             R"({"account_id":"R-63","account_name":"Cash"},)"
                             R"({"account_id":64.5,"account_name":"Half"},)"
                             R"({"account_id":65},)"
                             R"({"account_id":66,"account_name":null},)"
                             R"({"account_name":"Nameless"},)"
                             R"({"account_id":" 67 ","account_name":"Spaced Id"}]}})";
    // The first account list comes from the service itself and only the second is replaced. "rent"
    // goes from 61 to 62, and "cash" from the first group's id to 68, which stays because "R-63"
    // is no number.
    kovra->setFault(accountListPath, kovrasim::Fault::raw(200, rows).after(1));
    const QHash<QString, qint64> found =
        accounts({QStringLiteral("Cash-in-Hand"), QStringLiteral("Bank Accounts")});
    const QHash<QString, qint64> expected{
        {QStringLiteral("cash"), 68},
        {QStringLiteral("rent"), 62},
        {QStringLiteral("spaced id"), 67},
    };
    EXPECT_EQ(found, expected);
}

TEST_F(AccountsByNameTest, RefusalsPassOn) {
    // The group list still answers, so the refusal comes from the read of the accounts.
    kovra->setFault(accountListPath, kovrasim::Fault::refuse("The account list is being rebuilt"));
    try {
        static_cast<void>(accounts({QStringLiteral("Bank Accounts")}));
        ADD_FAILURE() << "no refusal";
    } catch (const ApiException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("The account list is being rebuilt"));
    }
}

} // namespace
} // namespace staging_testing
