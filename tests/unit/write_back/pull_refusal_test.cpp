/*
 * Checks the entries that are not written: which message each outcome shows, what is reported to
 * the service, and whether Tally was asked at all. Some are refused by the write-back's own checks
 * before any import, others by Tally's reply, which several tests replace through tallyAnswer. The
 * outcome carries the message behind "refused: ", while the report carries it bare and cut to 255
 * bytes. Clients and vendors are handled before vouchers, so outcomes and reports can come in
 * another order than the staging.
 */
#include "write_back_fixture.h"

#include "tally/tally_xml.h"

namespace write_back_testing {
namespace {

using kovrasim::Json;

// One staged entry and what must become of it. result is the whole text of the outcome, prefix
// included, while refusal is the bare message as the service gets it.
struct Case {
    const char* kind;
    const char* payload;
    const char* result;
    // The message reported with ok false; absent for an entry reported written.
    std::optional<std::string> refusal;
};

class PullRefusalTest : public WriteBackFixture {
protected:
    // Builds the report expected for a refused entry. It is compared as text with what was sent,
    // so a changed field, type or spelling in the report shows up as a difference.
    std::string refused(std::int64_t stageId, const std::string& message) const {
        Json body = Json::object();
        body["companyId"] = companyId;
        body["companyGuid"] = model.guid;
        body["stageId"] = stageId;
        body["ok"] = false;
        body["message"] = message;
        return body.dump();
    }
};

TEST_F(PullRefusalTest, EveryRefusalBeforeTallyIsAskedToWrite) {
    // All rows are staged together and go through one pull, so a new row needs an entryId no other
    // row uses, or it would be refused as a duplicate instead of for its own reason. Among the
    // rows, 607 names three invoices, of which INV-7 is open, so only INV-9 and INV-12 are listed
    // as missing. Entry 614 is refused with the same message as a zero amount.
    const Case cases[] = {
        {"Receipt",
         R"({"entryId": 601, "partyName": "Acme Tools", "moneyName": "Cash", "amount": 0, "date": "2024-06-01"})",
         "refused: No date or amount", "No date or amount"},
        {"Receipt",
         R"({"entryId": 602, "partyName": "Acme Tools", "moneyName": "Cash", "amount": "-5", "date": "2024-06-01"})",
         "refused: No date or amount", "No date or amount"},
        {"Receipt",
         R"({"entryId": 603, "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100, "date": "01/04/2024"})",
         "refused: No date or amount", "No date or amount"},
        {"Receipt",
         R"({"entryId": 604, "partyName": " Zeta Corp ", "moneyName": "Cash", "amount": 100, "date": "2024-06-01"})",
         "refused: Tally has no ledger \"Zeta Corp\"", "Tally has no ledger \"Zeta Corp\""},
        {"Payment",
         R"({"entryId": 605, "partyName": "Acme Tools", "moneyName": "Petty Cash", "amount": 100, "date": "2024-06-01"})",
         "refused: Tally has no ledger \"Petty Cash\"", "Tally has no ledger \"Petty Cash\""},
        {"Receipt",
         R"({"entryId": 606, "partyName": "ABC Pvt Ltd", "moneyName": "Cash", "amount": 100, "date": "2024-06-01",
            "notes": {"allocations": [{"invoiceNumber": "INV-9", "amount": 100}]}})",
         "refused: Tally has no bill INV-9", "Tally has no bill INV-9"},
        {"Receipt",
         R"({"entryId": 607, "partyName": "ABC Pvt Ltd", "moneyName": "Cash", "amount": 100, "date": "2024-06-01",
            "notes": {"allocations": [{"invoiceNumber": "INV-9", "amount": 60}, {"invoiceNumber": "INV-7", "amount": 10},
            {"invoiceNumber": "INV-12", "amount": "30"}]}})",
         "refused: Tally has no bill INV-9, INV-12", "Tally has no bill INV-9, INV-12"},
        // INV-7 is open, but for ABC Pvt. Ltd.
        {"Receipt",
         R"({"entryId": 608, "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100, "date": "2024-06-01",
            "notes": {"allocations": [{"invoiceNumber": "INV-7", "amount": 100}]}})",
         "refused: Tally has no bill INV-7", "Tally has no bill INV-7"},
        {"Receipt",
         R"({"entryId": 609, "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100, "date": "2025-04-01"})",
         "refused: The date 2025-04-01 lies outside Tally's financial year",
         "The date 2025-04-01 lies outside Tally's financial year"},
        {"Receipt",
         R"({"entryId": 610, "partyName": "Twin.Traders", "moneyName": "Cash", "amount": 100, "date": "2024-06-01"})",
         "refused: Tally has more than one ledger like \"Twin.Traders\"",
         "Tally has more than one ledger like \"Twin.Traders\""},
        // An entry whose id, amount or shape cannot be written as the service meant it.
        {"Receipt",
         R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 100, "date": "2024-06-01"})",
         "refused: The entry has no id", "The entry has no id"},
        {"Receipt", R"({"entryId": "", "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The entry has no id", "The entry has no id"},
        // Tally keeps a CR as a LF, so the tag would never be found again.
        {"Receipt", R"({"entryId": "47\r11", "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The entry's id cannot be written into Tally",
         "The entry's id cannot be written into Tally"},
        {"Receipt", R"({"entryId": "4711]", "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The entry's id cannot be written into Tally",
         "The entry's id cannot be written into Tally"},
        {"Receipt", R"({"entryId": "47 11", "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The entry's id cannot be written into Tally",
         "The entry's id cannot be written into Tally"},
        {"Receipt", R"({"entryId": "4\u000111", "partyName": "Acme Tools", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The entry's id cannot be written into Tally",
         "The entry's id cannot be written into Tally"},
        {"Receipt", R"({"entryId": 613, "partyName": "Acme Tools", "moneyName": "Cash", "amount": 1e308,
            "date": "2024-06-01"})",
         "refused: No date or amount", "No date or amount"},
        {"Receipt",
         R"({"entryId": 614, "partyName": "Acme Tools", "moneyName": "Cash", "amount": "100000000000.01",
            "date": "2024-06-01"})",
         "refused: No date or amount", "No date or amount"},
        {"Payment", R"({"entryId": 615, "partyName": "Bharat Steel", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-02", "notes": {"allocations": {"invoiceNumber": "B-1", "amount": 100}}})",
         "refused: The entry's invoice allocations are not a list",
         "The entry's invoice allocations are not a list"},
        // Tally would hold these names without the control character: under another name than the service's.
        {"Receipt", R"({"entryId": 616, "partyName": "Acme\u0007Tools", "moneyName": "Cash", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The name holds characters Tally cannot store",
         "The name holds characters Tally cannot store"},
        {"Payment", R"({"entryId": 617, "partyName": "Bharat Steel", "moneyName": "Cash\u0000", "amount": 100,
            "date": "2024-06-01"})",
         "refused: The name holds characters Tally cannot store",
         "The name holds characters Tally cannot store"},
        {"Client", R"({"name": "Ctl\u0001Name"})", "refused: The name holds characters Tally cannot store",
         "The name holds characters Tally cannot store"},
        {"Client", R"({"name": "ACME TOOLS"})", "written", std::nullopt},
        {"Vendor", R"({"name": "Acme Tools"})", "refused: Tally already has ledger \"Acme Tools\"",
         "Tally already has ledger \"Acme Tools\""},
        {"Client", R"({"name": "Acme Tools."})", "refused: Tally already has ledger \"Acme Tools\"",
         "Tally already has ledger \"Acme Tools\""},
    };
    std::vector<std::string> expectedReports;
    QStringList expectedResults;
    // Stage ids in the order of cases, so that ids[index] belongs to cases[index] in the loops
    // below.
    std::vector<std::int64_t> ids;
    for (const Case& each : cases) {
        ids.push_back(stage(each.kind, Json::parse(each.payload)));
    }
    const auto isParty = [](const Case& each) {
        return std::string(each.kind) == "Client" || std::string(each.kind) == "Vendor";
    };
    // Goes over the table twice, parties first, to match the order in which the pull handles
    // entries. The four client and vendor rows stand last in the table, yet their results and
    // reports must come first; within each group the staged order is kept.
    for (const bool parties : {true, false}) {
        for (std::size_t index = 0; index < std::size(cases); ++index) {
            if (isParty(cases[index]) != parties) {
                continue;
            }
            expectedResults.append(QString::fromUtf8(cases[index].result));
            if (cases[index].refusal) {
                expectedReports.push_back(refused(ids[index], *cases[index].refusal));
            } else {
                // The row without a refusal is the client "ACME TOOLS". Tally already has that
                // ledger under another case, so the entry is reported written with the GUID of the
                // existing ledger.
                Json body = Json::object();
                body["companyId"] = companyId;
                body["companyGuid"] = model.guid;
                body["stageId"] = ids[index];
                body["ok"] = true;
                body["tallyGuid"] = tallyLedger("Acme Tools").guid;
                expectedReports.push_back(body.dump());
            }
        }
    }

    const QList<PullOutcome> outcomes = pull();

    QStringList results;
    for (const PullOutcome& outcome : outcomes) {
        results.append(outcome.result);
    }
    EXPECT_EQ(results, expectedResults);
    EXPECT_EQ(reportsSent(), expectedReports);
    // Holds for the row reported "written" too: it was settled by the ledger already there,
    // without an import.
    EXPECT_TRUE(importsReceived().empty());
}

TEST_F(PullRefusalTest, RefusedOutcomesKeepTheEntrysOwnValues) {
    static_cast<void>(
        stage("Receipt", Json::parse(R"({"entryId": 611, "partyName": " Zeta Corp ", "moneyName": "Cash",
        "amount": "12.5", "date": "2024-06-01"})")));
    static_cast<void>(
        stage("Receipt", Json::parse(R"({"entryId": 612, "moneyName": "Cash", "amount": "x"})")));
    // The outcome shows the entry's values tidied but not replaced: " Zeta Corp " loses its outer
    // spaces and "12.5" becomes "12.50". In the second entry "x" is no amount and reads as 0.00,
    // and the absent date and party stay empty.
    const QList<PullOutcome> expected{
        {QStringLiteral("12.50"),
         QStringLiteral("2024-06-01"),
         QStringLiteral("Receipt"),
         QStringLiteral("Zeta Corp"),
         QStringLiteral("refused: Tally has no ledger \"Zeta Corp\""),
         {}},
        {QStringLiteral("0.00"),
         {},
         QStringLiteral("Receipt"),
         {},
         QStringLiteral("refused: No date or amount"),
         {}},
    };
    EXPECT_EQ(pull(), expected);
}

TEST_F(PullRefusalTest, TallysLongLineErrorReachesTheServiceCutTo255) {
    // The prefix has 17 characters and 283 more make 300, which is 45 over the 255 that are
    // reported.
    const std::string lineError = "Voucher refused: " + std::string(283, 'x');
    ASSERT_EQ(lineError.size(), 300U);
    // Stands in for Tally's reply. The lambda holds lineError by reference, so the string has to
    // outlive the pull.
    tallyAnswer = [&lineError](const QString&) -> std::optional<QByteArray> {
        return QByteArray::fromStdString("<RESPONSE><CREATED>0</CREATED><ERRORS>1</ERRORS><LINEERROR>" +
                                         lineError + "</LINEERROR></RESPONSE>");
    };
    const std::int64_t id = stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 77})"));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 1);
    // The outcome keeps all 300 characters; only the report to the service is cut.
    EXPECT_EQ(outcomes.front().result, QStringLiteral("refused: ") + QString::fromStdString(lineError));
    EXPECT_EQ(reportsSent(), std::vector{refused(id, lineError.substr(0, 255))});
}

// A service that counts bytes takes 255 of them: 85 letters of Devanagari, three bytes each.
TEST_F(PullRefusalTest, ALongRefusalInDevanagariReachesTheServiceWithinItsBytes) {
    const QString letter = QString::fromUtf8("\xE0\xA4\x95");
    // 200 letters of three bytes are 600 bytes. A cut that counted characters would let all 200
    // through, since 200 is below 255.
    const QString lineError = letter.repeated(200);
    tallyAnswer = [&lineError](const QString&) -> std::optional<QByteArray> {
        return QByteArray("<RESPONSE><CREATED>0</CREATED><ERRORS>1</ERRORS><LINEERROR>") +
               lineError.toUtf8() + QByteArray("</LINEERROR></RESPONSE>");
    };
    const std::int64_t id = stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 81})"));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.front().result, QStringLiteral("refused: ") + lineError);
    // 85 times 3 is exactly 255, so the cut falls between two letters and the report stays valid
    // UTF-8.
    EXPECT_EQ(reportsSent(), std::vector{refused(id, letter.repeated(85).toStdString())});
}

TEST_F(PullRefusalTest, AReplyWithoutCreatedOrLineErrorIsNotAccepted) {
    tallyAnswer = [](const QString&) -> std::optional<QByteArray> {
        // ALTERED is 1 but CREATED is 0 and no line error is given. Nothing was created, so this
        // counts as a refusal, and the general message stands in for the missing reason.
        return QByteArray("<RESPONSE><CREATED>0</CREATED><ALTERED>1</ALTERED></RESPONSE>");
    };
    const std::int64_t client = stage("Client", Json::parse(R"({"name": "Nova Retail"})"));
    const std::int64_t receipt =
        stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 78})"));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].result, QStringLiteral("refused: Tally did not accept it"));
    EXPECT_EQ(outcomes[1].result, QStringLiteral("refused: Tally did not accept it"));
    // Both kinds of entry judge the reply the same way, and both refusals reach the service.
    EXPECT_EQ(reportsSent(), (std::vector{refused(client, "Tally did not accept it"),
                                          refused(receipt, "Tally did not accept it")}));
}

TEST_F(PullRefusalTest, TallysOwnRefusalIsReportedAsItSaysIt) {
    const std::int64_t id =
        stage("Cash Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 79})"));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(importReplies.size(), 1);
    // The expected message is read from the recorded reply rather than written out here, so the
    // test does not depend on the simulator's wording.
    const std::optional<QString> lineError = TallyXml::importRefusal(importReplies.front());
    ASSERT_TRUE(lineError);
    // Rules out the general message: had Tally given no reason of its own, the comparisons below
    // would hold without showing that its words are passed on.
    EXPECT_NE(*lineError, QStringLiteral("Tally did not accept it"));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.front().result, QStringLiteral("refused: ") + *lineError);
    EXPECT_EQ(reportsSent(), std::vector{refused(id, lineError->toStdString())});
    // The company still has as many vouchers as its model began with.
    EXPECT_EQ(tallyVouchers().size(), model.vouchers.size());
}

TEST_F(PullRefusalTest, WithoutAFinancialYearNoVoucherIsWrittenOrReported) {
    // A copy of the fixture's company that lacks only the start of its financial year.
    TallyCompany withoutYear = listed;
    withoutYear.startingFrom.reset();
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 80})")));
    const std::int64_t client = stage("Client", Json::parse(R"({"name": "Nova Retail"})"));

    const QList<PullOutcome> outcomes = pull(withoutYear);

    ASSERT_EQ(outcomes.size(), 2);
    // The client was staged second but comes first, and a ledger has no date, so the missing year
    // does not hold it back.
    EXPECT_EQ(outcomes[0].result, QStringLiteral("written"));
    // This outcome has no "refused: " in front, and the service is told nothing about the receipt:
    // the fault lies with the company's data, not with the entry.
    EXPECT_EQ(outcomes[1].result, QStringLiteral("Tally gave no financial year; not written"));
    ASSERT_EQ(reportsSent().size(), 1U);
    EXPECT_NE(reportsSent().front().find("\"stageId\":" + std::to_string(client)), std::string::npos);
    // Without a year the voucher part of the run does not begin: no request goes to scanPath and
    // no vouchers are read from Tally. The one import is the client's.
    EXPECT_TRUE(kovra->requestsTo(scanPath).empty());
    EXPECT_EQ(importsReceived().size(), 1U);
    EXPECT_EQ(voucherReads(), 0U);
}

} // namespace
} // namespace write_back_testing
