/*
 * Drives whole runs of the writer against the two simulators and checks what happens when
 * something fails partway. A run first asks the service for its entries, then writes each one to
 * Tally and reports it back. The tests break one link of that chain, with a fault set on the
 * service, a scripted Tally reply or a company closed mid-run. They then compare the exception or
 * outcomes with the log, the requests Tally received and the reports sent. Failures that concern
 * the whole run must throw, while a fault in one entry must only refuse that entry.
 */
#include "write_back_fixture.h"

#include "common/failures.h"

namespace write_back_testing {
namespace {

using kovrasim::Fault;
using kovrasim::Json;

// Both ledgers exist in testCompany() and the date lies within its books (April 2024 to March
// 2025), so this entry can be written without the client staged beside it.
const char* receipt = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 100, "date": "2024-06-01",
    "entryId": 950})";

class PullStopTest : public WriteBackFixture {
protected:
    void SetUp() override {
        WriteBackFixture::SetUp();
        // testCompany() has no Nova Retail ledger, so this entry needs an import of its own. It is
        // staged first, and the tests rely on its line coming first in the log.
        static_cast<void>(stage("Client", Json::parse(R"({"name": "Nova Retail"})")));
        static_cast<void>(stage("Receipt", Json::parse(receipt)));
    }
};

TEST_F(PullStopTest, AFailedScanOrPullEndsTheRunBeforeTallyIsTouched) {
    for (const std::string& path : {scanPath, pullPath}) {
        // The fault is limited to one request, so the scan fault of the first pass is used up
        // before the second pass sets out to fail at the pull.
        kovra->setFault(path, Fault::refuse("Not now").only(1));
        try {
            static_cast<void>(pull());
            ADD_FAILURE() << path << " failed and the run went on";
        } catch (const ApiException& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Not now")) << path;
            EXPECT_FALSE(failure.sessionEnded()) << path;
        }
        EXPECT_TRUE(log.isEmpty()) << path;
        // Nothing clears Tally's request log between the passes, so on the second pass this covers
        // both runs.
        EXPECT_TRUE(tally->simulator().requests().empty()) << path;
    }
}

TEST_F(PullStopTest, APullReplyThatCannotBeReadEndsTheRunNamingTheList) {
    // Both replies carry HTTP 200, so only the body can make them fail. In the second, the byte E9
    // opens a multi-byte sequence in UTF-8 but a quote follows it, which makes the text invalid.
    const std::pair<const char*, Fault> cases[] = {
        {"not JSON", Fault::raw(200, "<html>maintenance</html>")},
        {"not UTF-8", Fault::raw(200, "{\"status\":1,\"data\":{\"rs0\":[{\"kind\":\"caf\xe9\"}]}}")},
    };
    for (const auto& [name, fault] : cases) {
        // The loop variable is const, so the limit is put on a copy of the fault.
        kovra->setFault(pullPath, Fault(fault).only(1));
        try {
            static_cast<void>(pull());
            ADD_FAILURE() << name << ": the run went on";
        } catch (const ApiException& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("The list of approved entries could not be read: "
                                                        "Unexpected reply from the server (HTTP 200)"))
                << name;
        }
        EXPECT_TRUE(tally->simulator().requests().empty()) << name;
    }
}

TEST_F(PullStopTest, AnImportReplyThatIsNotXmlEndsTheRun) {
    tallyAnswer = [](const QString& envelope) -> std::optional<QByteArray> {
        if (envelope.contains(QStringLiteral("<REPORTNAME>Vouchers</REPORTNAME>"))) {
            // RESPONSE is never closed, so the reply is not well-formed XML even though it claims
            // one created voucher. The client's import does not match the condition and still
            // reaches the simulator.
            return QByteArray("<RESPONSE><CREATED>1</CREATED>");
        }
        return std::nullopt;
    };

    EXPECT_THROW(static_cast<void>(pull()), ParseFailure);

    EXPECT_EQ(log, QStringList{QStringLiteral("Client Nova Retail: written")});
    // Only the client is reported. The receipt's fate in Tally is unknown, so it gets neither a
    // log line nor a report.
    EXPECT_EQ(reportsSent().size(), 1U);
}

// An entry that comes back in every pull must not stop every later run before the entries after it.
TEST_F(PullStopTest, AnEntryWhoseAllocationsAreNotAListIsRefusedAndTheOthersAreWritten) {
    // The allocations here are an object where a list is expected. The entry sits between two good
    // receipts to show that the one after it is still written.
    static_cast<void>(stage("Payment", Json::parse(R"({"partyName": "Bharat Steel", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-02", "entryId": 951, "notes": {"allocations": {"invoiceNumber": "B-1"}}})")));
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "ABC Pvt. Ltd.", "moneyName": "Cash",
        "amount": 20, "date": "2024-06-03", "entryId": 952})")));

    const QList<PullOutcome> outcomes = pull();

    EXPECT_EQ(log,
              (QStringList{QStringLiteral("Client Nova Retail: written"),
                           QStringLiteral("Receipt Acme Tools: written"),
                           QStringLiteral("Payment Bharat Steel: refused: The entry's invoice allocations "
                                          "are not a list"),
                           QStringLiteral("Receipt ABC Pvt. Ltd.: written")}));
    EXPECT_EQ(outcomes.size(), 4);
    // Four entries give three imports but four reports: the refused payment never reaches Tally,
    // yet the service is told about it.
    EXPECT_EQ(importsReceived().size(), 3U);
    EXPECT_EQ(reportsSent().size(), 4U);
}

// A company closed in Tally reads as one without ledgers and refuses every import: the entries left are
// not at fault and must not be reported refused.
TEST_F(PullStopTest, ACompanyClosedDuringTheWriteStopsTheRunAndTheNextRunGoesOn) {
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "ABC Pvt. Ltd.", "moneyName": "Cash",
        "amount": 20, "date": "2024-06-03", "entryId": 953})")));
    // The second log line belongs to the Acme Tools receipt, so the company closes once that entry
    // is done and before the third one is written.
    afterLine = [this] {
        if (log.size() == 2) {
            tally->simulator().close(companyName);
        }
    };

    try {
        static_cast<void>(pull());
        ADD_FAILURE() << "the run went on without the company";
    } catch (const CompanyShut& shut) {
        EXPECT_EQ(shut.message(), QStringLiteral("Write Back Traders is no longer open in Tally"));
    }
    EXPECT_EQ(log, (QStringList{QStringLiteral("Client Nova Retail: written"),
                                QStringLiteral("Receipt Acme Tools: written")}));
    EXPECT_EQ(reportsSent().size(), 2U);

    afterLine = nullptr;
    ASSERT_TRUE(tally->simulator().open(companyName));
    // Without this the counts below would include the imports of the first run.
    clearRequests();
    const QList<PullOutcome> next = pull();

    // The two entries reported by the first run are not pulled again, which leaves only the
    // receipt that the closed company held up.
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.front().result, QStringLiteral("written"));
    EXPECT_EQ(importsReceived().size(), 1U);
}

TEST_F(PullStopTest, TallyFailingToSelectTheCompanyForAnImportStopsTheRun) {
    tallyAnswer = [](const QString& envelope) -> std::optional<QByteArray> {
        if (!envelope.contains(QStringLiteral("<REPORTNAME>Vouchers</REPORTNAME>"))) {
            return std::nullopt;
        }
        // The reply counts an error as a refused voucher would, but its text says the company
        // could not be selected. The simulated company stays open throughout, so this reply alone
        // has to stop the run.
        return QByteArray("<RESPONSE><CREATED>0</CREATED><ERRORS>1</ERRORS><LINEERROR>Could not set "
                          "'SVCurrentCompany' to 'Write Back Traders'</LINEERROR></RESPONSE>");
    };

    EXPECT_THROW(static_cast<void>(pull()), CompanyShut);

    EXPECT_EQ(log, QStringList{QStringLiteral("Client Nova Retail: written")});
    EXPECT_EQ(reportsSent().size(), 1U);
}

TEST_F(PullStopTest, WhatTallyTookButDoesNotListIsNotReported) {
    // Every import is answered here and none reaches the simulator, so Tally claims to have
    // created records that a later read cannot find.
    tallyAnswer = [](const QString&) -> std::optional<QByteArray> {
        return QByteArray("<RESPONSE><CREATED>1</CREATED><ERRORS>0</ERRORS></RESPONSE>");
    };

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].result, QStringLiteral("written; not found to report yet"));
    EXPECT_EQ(outcomes[1].result, QStringLiteral("written; not found to report yet"));
    EXPECT_TRUE(reportsSent().empty());
}

} // namespace
} // namespace write_back_testing
