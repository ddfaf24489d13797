/*
 * Runs pulls that are cut short, by a refused report, an ended session, a stopped Tally or a lost
 * reply, and checks that what reached the books is reported later without a second import. Entries
 * are staged at the simulated service, pull() writes them to the simulated Tally, and the tag
 * [KVR:entryId] in a voucher's narration links the two. The fixture's counts of imports and
 * reports run on across the pulls of one test, so an import count that stays the same after a
 * second pull means nothing was written again. Two tests need one pull only: a look-alike voucher
 * and a payload sent as text.
 */
#include "write_back_fixture.h"

#include "keep_alive_server.h"
#include "run_task.h"

#include "common/failures.h"

namespace write_back_testing {
namespace {

using kovrasim::Fault;
using kovrasim::Json;
using testing_support::runTask;

const char* acmeReceipt = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": "250.00",
    "date": "2024-07-01", "entryId": 901, "narration": "Cheque 40"})";
const char* abcReceipt = R"({"partyName": "ABC Pvt. Ltd.", "moneyName": "HDFC Bank", "amount": 300,
    "date": "2024-07-02", "entryId": 902})";

// Compares the whole narration, not a part of it. An entry with its own narration must be looked
// for as "Cheque 40 [KVR:901]", while one without is narrated by the tag alone, as in "[KVR:904]".
std::size_t countNarrated(const std::vector<tallysim::Voucher>& vouchers, const std::string& narration) {
    return static_cast<std::size_t>(
        std::count_if(vouchers.begin(), vouchers.end(),
                      [&](const tallysim::Voucher& each) { return each.narration == narration; }));
}

using PullAgainTest = WriteBackFixture;

TEST_F(PullAgainTest, AnEntryWhoseReportFailedIsReportedNextTimeWithoutASecondWrite) {
    static_cast<void>(stage("Receipt", Json::parse(acmeReceipt)));
    // Only the first report is refused, so the first run writes the voucher but cannot report it,
    // and the second run's report gets through.
    kovra->setFault(reportPath, Fault::refuse("The service is busy").only(1));

    const QList<PullOutcome> first = pull();

    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.front().result, QStringLiteral("written; not reported: The service is busy"));
    EXPECT_EQ(log,
              QStringList{QStringLiteral("Receipt Acme Tools: written; not reported: The service is busy")});

    const QList<PullOutcome> second = pull();

    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.front().result, QStringLiteral("written"));
    // Still one import after two runs: the second found the voucher in the books and skipped the
    // write.
    EXPECT_EQ(importsReceived().size(), 1U);
    EXPECT_EQ(countNarrated(tallyVouchers(), "Cheque 40 [KVR:901]"), 1U);
    // The refused report is recorded too, which makes two. They must be the same text, so the
    // second run has to find the GUID of the voucher written by the first.
    const std::vector<std::string> reports = reportsSent();
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[1].find("\"ok\":true,\"tallyGuid\":"), std::string::npos);
}

TEST_F(PullAgainTest, AnEntryAlreadyWrittenIsReportedWrittenThoughALookAlikeLedgerCameSince) {
    // The name matches Tally's "ABC Pvt. Ltd." only by its key.
    static_cast<void>(
        stage("Receipt", Json::parse(R"({"partyName": "ABC Private Limited", "moneyName": "Cash",
        "amount": "75.00", "date": "2024-07-03", "entryId": 904})")));
    // Leaves the entry in the books but unreported, the state the second pull has to start from.
    kovra->setFault(reportPath, Fault::refuse("The service is busy").only(1));
    const QList<PullOutcome> first = pull();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(first.front().result, QStringLiteral("written; not reported: The service is busy"));

    // A second ledger of the same key would make the name ambiguous for a new write; the entry is in the
    // books already, so it is only reported.
    EXPECT_TRUE(tally->simulator().withCompany(companyName, [](tallysim::Company& company) {
        tallysim::Ledger lookAlike;
        lookAlike.name = "ABC Pvt Ltd";
        lookAlike.parent = "Sundry Debtors";
        company.addLedger(lookAlike);
    }));
    const QList<PullOutcome> second = pull();
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.front().result, QStringLiteral("written"));
    EXPECT_EQ(importsReceived().size(), 1U) << "written once";
    EXPECT_EQ(countNarrated(tallyVouchers(), "[KVR:904]"), 1U);
}

TEST_F(PullAgainTest, ALookAlikeWithoutTheTagIsWrittenWithAWarning) {
    static_cast<void>(
        stage("Receipt", Json::parse(R"({"partyName": "acme tools", "moneyName": "Cash", "amount": 500,
        "date": "2024-05-09", "entryId": 903})")));

    const QList<PullOutcome> outcomes = pull();

    // The amount 500 comes out with two decimals and the name keeps the service's spelling, not
    // that of Tally's ledger. The last field is the warning, which does not stop the write.
    const QList<PullOutcome> expected{{QStringLiteral("500.00"), QStringLiteral("2024-05-09"),
                                       QStringLiteral("Receipt"), QStringLiteral("acme tools"),
                                       QStringLiteral("written"),
                                       QStringLiteral("Tally already has one like it")}};
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(countNarrated(tallyVouchers(), "[KVR:903]"), 1U);
    // The voucher narrated "Counter" did not come from this entry. It must still stand once beside
    // the new one, neither replaced nor doubled.
    EXPECT_EQ(countNarrated(tallyVouchers(), "Counter"), 1U);
}

TEST_F(PullAgainTest, ASessionThatEndsMidRunEndsTheRunAndTheNextRunReportsWhatWasWritten) {
    static_cast<void>(stage("Receipt", Json::parse(acmeReceipt)));
    static_cast<void>(stage("Receipt", Json::parse(abcReceipt)));
    // The first report passes and the second meets the ended session. Acme Tools is thus written
    // and reported, while ABC Pvt. Ltd. is written only.
    kovra->setFault(reportPath, Fault::endSession(kovrasim::SessionEnd::Unauthorized).after(1).only(1));

    // The exception is caught by hand because its sessionEnded() is checked as well as its type;
    // ADD_FAILURE covers the case where nothing is thrown.
    try {
        static_cast<void>(pull());
        ADD_FAILURE() << "the run went on after the session ended";
    } catch (const ApiException& failure) {
        EXPECT_TRUE(failure.sessionEnded());
    }
    // One log line against two imports: the second voucher reached Tally, but the run ended at its
    // report, before its line was logged.
    EXPECT_EQ(log, QStringList{QStringLiteral("Receipt Acme Tools: written")});
    EXPECT_EQ(importsReceived().size(), 2U);

    // The old session is gone, so the second pull needs a new login first.
    runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    const QList<PullOutcome> again = pull();

    // Acme Tools was reported in the first run and does not come back; only the unreported entry
    // does.
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.front().name, QStringLiteral("ABC Pvt. Ltd."));
    EXPECT_EQ(again.front().result, QStringLiteral("written"));
    EXPECT_EQ(importsReceived().size(), 2U);
    EXPECT_EQ(countNarrated(tallyVouchers(), "[KVR:902]"), 1U);
}

TEST_F(PullAgainTest, TallyGoingAwayMidRunEndsTheRun) {
    static_cast<void>(stage("Client", Json::parse(R"({"name": "Nova Retail"})")));
    static_cast<void>(stage("Receipt", Json::parse(acmeReceipt)));
    // Tally stops once the client's line is logged, so the client is complete and the receipt is
    // the first to meet a Tally that is gone.
    afterLine = [this] { tally->stop(); };

    EXPECT_THROW(static_cast<void>(pull()), NetworkFailure);

    EXPECT_EQ(log, QStringList{QStringLiteral("Client Nova Retail: written")});
    // The one report is the client's. A receipt that failed for want of a connection is not
    // reported as refused, since the service would take that as a final answer.
    EXPECT_EQ(reportsSent().size(), 1U);
}

TEST_F(PullAgainTest, AnImportWhoseReplyIsLostEndsTheRunAndTheNextRunReportsItWithoutASecondWrite) {
    static_cast<void>(stage("Receipt", Json::parse(acmeReceipt)));
    // In front of the simulator, keeping connections open as Tally does: the connection that brings the
    // voucher is closed once Tally has taken it, before a byte of the reply.
    bool replyLost = false;
    testing_support::KeepAliveServer front([this, &replyLost](const testing_support::KeptRequest& request)
                                               -> std::optional<testing_support::KeptReply> {
        // The simulator handles the request before the reply is dropped, so the voucher is in the
        // books although the client never hears of it.
        const tallysim::Reply reply =
            tally->simulator().handle(request.path.toStdString(), request.body.toStdString());
        // Only the first voucher import loses its reply. Ledger reads and other requests pass, and
        // replyLost lets the second run's traffic through untouched.
        if (!replyLost && request.body.contains("<REPORTNAME>Vouchers</REPORTNAME>")) {
            replyLost = true;
            return std::nullopt;
        }
        return testing_support::KeptReply{.status = reply.status,
                                          .contentType = QByteArray::fromStdString(reply.contentType),
                                          .body = QByteArray::fromStdString(reply.body)};
    });
    // Must be set before pull(), or the run would talk to the simulator directly and lose nothing.
    tallyAddress = front.url().toString();

    try {
        static_cast<void>(pull());
        ADD_FAILURE() << "the run went on without Tally's reply to the import";
    } catch (const NetworkFailure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("The other side closed the connection"));
    }
    // Without a reply the run cannot know whether the voucher was taken, so it claims neither
    // "written" nor "refused", in the log or to the service.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(reportsSent().empty());
    EXPECT_EQ(importsReceived().size(), 1U);
    EXPECT_EQ(countNarrated(tallyVouchers(), "Cheque 40 [KVR:901]"), 1U);

    const QList<PullOutcome> again = pull();

    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.front().result, QStringLiteral("written"));
    EXPECT_EQ(importsReceived().size(), 1U);
    EXPECT_EQ(countNarrated(tallyVouchers(), "Cheque 40 [KVR:901]"), 1U);
    // The only report of both runs is the second's, and it carries the GUID of the voucher the
    // first run left behind.
    ASSERT_EQ(reportsSent().size(), 1U);
    EXPECT_NE(reportsSent().front().find("\"ok\":true,\"tallyGuid\":"), std::string::npos);
}

TEST_F(PullAgainTest, APayloadGivenAsTextIsRead) {
    const std::int64_t id = stage("Receipt", Json::parse(acmeReceipt));
    const std::int64_t other = stage("Payment", Json::parse(abcReceipt));
    // The pull's answer is built by hand so that the payload is a string of JSON instead of an
    // object. Both rows use the ids of entries that were really staged, so that the reports sent
    // for them name entries the service knows.
    Json row = Json::object();
    row["stage_id"] = id;
    row["kind"] = "Receipt";
    row["direction"] = "to_tally";
    row["payload"] = Json::parse(acmeReceipt).dump();
    Json notJson = Json::object();
    notJson["stage_id"] = other;
    notJson["kind"] = "Payment";
    notJson["payload"] = "partyName=Acme Tools";
    Json envelope = Json::object();
    envelope["status"] = 1;
    envelope["data"] = Json::object();
    envelope["data"]["rs0"] = Json::array({row, notJson});
    // Replaces the answer to one pull with this envelope, status 200 and the rows under data.rs0.
    kovra->setFault(pullPath, Fault::raw(200, envelope.dump()).only(1));

    const QList<PullOutcome> outcomes = pull();

    const QList<PullOutcome> expected{
        {QStringLiteral("250.00"),
         QStringLiteral("2024-07-01"),
         QStringLiteral("Receipt"),
         QStringLiteral("Acme Tools"),
         QStringLiteral("written"),
         {}},
        // Text that holds no object is an empty payload.
        {QStringLiteral("0.00"),
         {},
         QStringLiteral("Payment"),
         {},
         QStringLiteral("refused: No date or amount"),
         {}},
    };
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(countNarrated(tallyVouchers(), "Cheque 40 [KVR:901]"), 1U);
}

} // namespace
} // namespace write_back_testing
