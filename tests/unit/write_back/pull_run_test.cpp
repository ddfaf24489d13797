/*
 * Runs the pull writer against simulated Tally and service, and checks finished runs from both
 * ends. A test stages approved entries on the service, calls pull() once, then compares the
 * outcomes with what each simulator recorded: import envelopes on Tally's side, scan, pull and
 * report requests on the service's. Most bodies are compared as whole text, so the order of
 * elements and keys, the escaping and the number format are part of what is checked. GUIDs and
 * alter ids are given out during the run, so expected reports are built after it.
 */
#include "write_back_fixture.h"

#include <algorithm>

namespace write_back_testing {
namespace {

using kovrasim::Json;

// The company's name is written out here as text, so it has to change together with companyName
// and the simulated company, or the voucher imports stop matching.
const std::string voucherHead =
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
    "<REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>Write Back "
    "Traders</SVCURRENTCOMPANY>"
    "</STATICVARIABLES></REQUESTDESC><REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
// Ledgers go in as masters with an IMPORTDUPS setting that the voucher head lacks, which is why
// the two heads are kept apart.
const std::string ledgerHead =
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
    "<REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>Write Back "
    "Traders</SVCURRENTCOMPANY>"
    "<IMPORTDUPS>@@DUPIGNORE</IMPORTDUPS></STATICVARIABLES></REQUESTDESC><REQUESTDATA>"
    "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
const std::string tail = "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";

// Adds the expected report text and a lookup by narration to the fixture; both rely on the company
// registered in SetUp.
class PullRunTest : public WriteBackFixture {
protected:
    // The report is put together by hand because it is compared as raw text, where key order
    // counts. Without an alterId the key is left out altogether, not sent as null. The guid goes
    // in unescaped, so it must hold no quote or backslash.
    std::string written(std::int64_t stageId, const std::string& guid,
                        std::optional<std::int64_t> alterId) const {
        std::string body = "{\"companyId\":" + std::to_string(companyId) + ",\"companyGuid\":\"" +
                           model.guid + "\",\"stageId\":" + std::to_string(stageId) +
                           ",\"ok\":true,\"tallyGuid\":\"" + guid + "\"";
        if (alterId) {
            body += ",\"alterId\":" + std::to_string(*alterId);
        }
        return body + "}";
    }

    // Finds a voucher by its full narration, which ends in the entry's mark, such as "[KVR:501]",
    // and so is different for each entry. A miss is recorded as a failure and an empty voucher
    // returned, so the test runs on without dereferencing end().
    tallysim::Voucher voucherNarrated(const std::string& narration) {
        const std::vector<tallysim::Voucher> vouchers = tallyVouchers();
        const auto found = std::find_if(vouchers.begin(), vouchers.end(), [&](const tallysim::Voucher& each) {
            return each.narration == narration;
        });
        EXPECT_NE(found, vouchers.end()) << "no voucher narrated " << narration;
        return found == vouchers.end() ? tallysim::Voucher{} : *found;
    }
};

TEST_F(PullRunTest, PartiesFirstThenVouchersEachWrittenAndReported) {
    // Staged as receipt, vendor, payment, client, but expected as vendor, client, receipt,
    // payment: parties move ahead of vouchers, and each group keeps its staging order. Neither
    // name here is spelled as in Tally: the envelope must turn "ABC Private Limited" into the
    // ledger "ABC Pvt. Ltd." and "cash" into "Cash".
    const std::int64_t receipt = stage(
        "Receipt", Json::parse(R"({"partyName": "ABC Private Limited", "moneyName": "cash", "amount": "1000",
            "date": "2024-06-01", "entryId": 501, "narration": "Cheque 12",
            "notes": {"allocations": [{"invoiceNumber": "INV-7", "amount": 600}]}})"));
    // The spaces around the name and the phone must be gone in the ledger, while the one inside
    // the phone number stays.
    const std::int64_t vendor =
        stage("Vendor", Json::parse(R"({"name": " Kovra Couriers ", "phone": " 080-4000 5678 "})"));
    // testCompany() has no ledger "Kovra Couriers", so this payment finds its party only because
    // the vendor above is written earlier in the same run.
    const std::int64_t payment = stage("Payment", Json::parse(R"({"partyName": "Kovra Couriers",
            "moneyName": "HDFC Bank", "amount": 1200, "date": "2024-06-15", "entryId": 502})"));
    // The ampersand must arrive escaped in both the NAME attribute and the element, and the empty
    // phone must give no LEDGERMOBILE at all.
    const std::int64_t client = stage(
        "Client",
        Json::parse(R"({"name": "Nova Retail & Sons", "email": "accounts@nova.example.in", "phone": ""})"));

    const QList<PullOutcome> outcomes = pull();

    // The fields stand in the order amount, date, kind, name, result, warning. Parties carry
    // neither amount nor date. The receipt keeps the service's spelling of its party, although the
    // voucher uses the ledger's name.
    const QList<PullOutcome> expected{
        {{}, {}, QStringLiteral("Vendor"), QStringLiteral("Kovra Couriers"), QStringLiteral("written"), {}},
        {{},
         {},
         QStringLiteral("Client"),
         QStringLiteral("Nova Retail & Sons"),
         QStringLiteral("written"),
         {}},
        {QStringLiteral("1000.00"),
         QStringLiteral("2024-06-01"),
         QStringLiteral("Receipt"),
         QStringLiteral("ABC Private Limited"),
         QStringLiteral("written"),
         {}},
        {QStringLiteral("1200.00"),
         QStringLiteral("2024-06-15"),
         QStringLiteral("Payment"),
         QStringLiteral("Kovra Couriers"),
         QStringLiteral("written"),
         {}},
    };
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(log, (QStringList{QStringLiteral("Vendor Kovra Couriers: written"),
                                QStringLiteral("Client Nova Retail & Sons: written"),
                                QStringLiteral("Receipt ABC Private Limited: written"),
                                QStringLiteral("Payment Kovra Couriers: written")}));

    // In the receipt, 600.00 of the 1000.00 settles INV-7 and the remaining 400.00 goes "On
    // Account", so the allocations add up to the party's line. The party's 1000.00 and the
    // -1000.00 of Cash cancel out; ISDEEMEDPOSITIVE is "Yes" on the negative line.
    const std::vector<std::string> imports{
        ledgerHead +
            "<LEDGER NAME=\"Kovra Couriers\" ACTION=\"Create\"><NAME>Kovra Couriers</NAME><PARENT>Sundry "
            "Creditors"
            "</PARENT><LEDGERMOBILE>080-4000 5678</LEDGERMOBILE></LEDGER>" +
            tail,
        ledgerHead +
            "<LEDGER NAME=\"Nova Retail &amp; Sons\" ACTION=\"Create\"><NAME>Nova Retail &amp; "
            "Sons</NAME><PARENT>"
            "Sundry Debtors</PARENT><EMAIL>accounts@nova.example.in</EMAIL></LEDGER>" +
            tail,
        voucherHead +
            "<VOUCHER VCHTYPE=\"Receipt\" ACTION=\"Create\"><DATE>20240601</DATE><VOUCHERTYPENAME>Receipt"
            "</VOUCHERTYPENAME><NARRATION>Cheque 12 [KVR:501]</NARRATION><PARTYLEDGERNAME>ABC Pvt. Ltd."
            "</PARTYLEDGERNAME><ALLLEDGERENTRIES.LIST><LEDGERNAME>ABC Pvt. "
            "Ltd.</LEDGERNAME><ISDEEMEDPOSITIVE>No"
            "</ISDEEMEDPOSITIVE><AMOUNT>1000.00</AMOUNT><BILLALLOCATIONS.LIST><NAME>INV-7</"
            "NAME><BILLTYPE>Agst Ref"
            "</BILLTYPE><AMOUNT>600.00</AMOUNT></BILLALLOCATIONS.LIST><BILLALLOCATIONS.LIST><BILLTYPE>On "
            "Account"
            "</BILLTYPE><AMOUNT>400.00</AMOUNT></BILLALLOCATIONS.LIST></ALLLEDGERENTRIES.LIST>"
            "<ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</"
            "ISDEEMEDPOSITIVE><AMOUNT>"
            "-1000.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>" +
            tail,
        // A payment debits the party.
        voucherHead +
            "<VOUCHER VCHTYPE=\"Payment\" ACTION=\"Create\"><DATE>20240615</DATE><VOUCHERTYPENAME>Payment"
            "</VOUCHERTYPENAME><NARRATION>[KVR:502]</NARRATION><PARTYLEDGERNAME>Kovra "
            "Couriers</PARTYLEDGERNAME>"
            "<ALLLEDGERENTRIES.LIST><LEDGERNAME>Kovra "
            "Couriers</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
            "<AMOUNT>-1200.00</AMOUNT></ALLLEDGERENTRIES.LIST><ALLLEDGERENTRIES.LIST><LEDGERNAME>HDFC Bank"
            "</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>1200.00</AMOUNT></"
            "ALLLEDGERENTRIES.LIST>"
            "</VOUCHER>" +
            tail,
    };
    EXPECT_EQ(importsReceived(), imports);

    // The simulated company is read back here because the reports must quote the GUID and alter id
    // that the vouchers hold there.
    const tallysim::Voucher receiptVoucher = voucherNarrated("Cheque 12 [KVR:501]");
    const tallysim::Voucher paymentVoucher = voucherNarrated("[KVR:502]");
    // Ledger reports carry no alterId, voucher reports do. The order is that of writing, not of
    // staging.
    const std::vector<std::string> reports{
        written(vendor, tallyLedger("Kovra Couriers").guid, std::nullopt),
        written(client, tallyLedger("Nova Retail & Sons").guid, std::nullopt),
        written(receipt, receiptVoucher.guid, receiptVoucher.alterId),
        written(payment, paymentVoucher.guid, paymentVoucher.alterId),
    };
    EXPECT_EQ(reportsSent(), reports);
    EXPECT_EQ(tallyLedger("Kovra Couriers").mobile, "080-4000 5678");
    EXPECT_EQ(tallyLedger("Nova Retail & Sons").email, "accounts@nova.example.in");
}

// An amount of 0 and one that is not a number both count as no allocation. With none left, the
// voucher is still written but has no bill list at all, not even an "On Account" line for the 100.
TEST_F(PullRunTest, AllocationsOfNothingSettleNoBill) {
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 503, "notes": {"allocations": [
        {"invoiceNumber": "INV-99", "amount": 0}, {"invoiceNumber": "INV-98", "amount": "x"}]}})")));

    const QList<PullOutcome> outcomes = pull();

    // The size is asserted, not just expected, because front() on an empty list is undefined.
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.front().result, QStringLiteral("written"));
    ASSERT_EQ(importsReceived().size(), 1U);
    EXPECT_EQ(importsReceived().front().find("BILLALLOCATIONS"), std::string::npos);
    EXPECT_TRUE(voucherNarrated("[KVR:503]").bills.empty());
}

// Nothing is staged, yet both requests go out, the scan first. Exactly two are recorded because
// SetUp clears the sign-in and registration requests. The scan's dates are the first and last day
// of the company's year.
TEST_F(PullRunTest, ScansTheYearBeforePulling) {
    static_cast<void>(pull());
    const std::vector<kovrasim::RecordedRequest> requests = kovra->requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].path, scanPath);
    EXPECT_EQ(requests[0].body, "{\"companyId\":" + std::to_string(companyId) +
                                    ",\"from\":\"2024-04-01\",\"to\":\"2025-03-31\"}");
    EXPECT_EQ(requests[1].path, pullPath);
    EXPECT_EQ(requests[1].body, "{\"companyId\":" + std::to_string(companyId) + ",\"companyGuid\":\"" +
                                    model.guid + "\",\"limit\":100}");
}

// Twelve monthly reads cover the year once; then each written voucher costs one more read, of its
// own month. With two of the three entries expected as written, that makes 12 + 2 = 14 reads.
TEST_F(PullRunTest, ReadsTheYearOnceAndOnlyTheMonthOfEachVoucherWritten) {
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 10, "date": "2024-06-01", "entryId": 601})")));
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 20, "date": "2025-02-28", "entryId": 602})")));
    // The zero amount keeps this entry from being expected among the written ones, so June must
    // not be read a further time for it.
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 0, "date": "2024-06-01", "entryId": 603})")));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 3);
    EXPECT_EQ(outcomes[0].result, QStringLiteral("written"));
    EXPECT_EQ(outcomes[1].result, QStringLiteral("written"));
    std::vector<std::string> monthsRead;
    for (const tallysim::LoggedRequest& request : tally->simulator().requests()) {
        // "<SVFROMDATE>" is 12 characters long, and the 8 after it are the date as yyyyMMdd, which
        // is the first of the month read.
        const std::size_t from = request.body.find("<SVFROMDATE>");
        if (request.body.find("<ID>KVRVouchers</ID>") != std::string::npos && from != std::string::npos) {
            monthsRead.push_back(request.body.substr(from + 12, 8));
        }
    }
    // The last two are the months of entries 601 (1 June 2024) and 602 (28 February 2025), each
    // read from its first day.
    const std::vector<std::string> expected{"20240401", "20240501", "20240601", "20240701", "20240801",
                                            "20240901", "20241001", "20241101", "20241201", "20250101",
                                            "20250201", "20250301", "20240601", "20250201"};
    EXPECT_EQ(monthsRead, expected);
    // pull() copies the client's counters into traffic. They can equal the simulator's count only
    // because SetUp cleared the requests made before the run.
    EXPECT_EQ(traffic.requests, static_cast<qint64>(tally->simulator().requests().size()));
    EXPECT_GT(traffic.bytesRead, 0);
}

} // namespace
} // namespace write_back_testing
