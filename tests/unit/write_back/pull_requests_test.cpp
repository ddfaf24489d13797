/*
 * Stages entries, runs a whole pull against a simulated Tally, and checks which requests went out,
 * how often the ledgers were read and what the read after a write took in. Staging comes first,
 * then an optional `tallyAnswer` handler, then `pull()`, whose outcomes and the simulator's own
 * state are examined afterwards. Request checks reduce each logged body to one short line, so a
 * whole exchange can be compared as a list of strings. The two table-driven suites inherit the
 * helpers of PullRequestsTest and add one row of data per run.
 */
#include "write_back_fixture.h"

#include <algorithm>
#include <regex>

namespace write_back_testing {
namespace {

using kovrasim::Json;

// One request Tally received, in a line: "import <report>" for an import, "companies" for the list of open
// companies, otherwise the collection read with its date window and AlterID filter when it has them.
std::string describedRequest(const std::string& body) {
    // Static, so each pattern is compiled on the first call and reused for every request after it.
    static const std::regex reportName("<REPORTNAME>([^<]*)</REPORTNAME>");
    static const std::regex collectionId("<ID>([^<]*)</ID>");
    static const std::regex fromDate("<SVFROMDATE>([0-9]+)</SVFROMDATE>");
    static const std::regex toDate("<SVTODATE>([0-9]+)</SVTODATE>");
    // The body is XML, so the greater-than sign of the filter is matched in its escaped form, with
    // exactly one blank on either side.
    static const std::regex afterAlter(R"(\$AlterID &gt; ([0-9]+))");
    std::smatch found;
    // Imports are settled first and return early, so an import line carries a report name and no
    // dates or filter.
    if (body.find("<TALLYREQUEST>Import Data</TALLYREQUEST>") != std::string::npos) {
        return std::regex_search(body, found, reportName) ? "import " + found[1].str() : "import ?";
    }
    // A "?" stands in for an id that is not found, so an unexpected request still takes its place
    // in the list and makes the comparison fail visibly.
    std::string line = std::regex_search(body, found, collectionId) ? found[1].str() : "?";
    if (std::regex_search(body, found, fromDate)) {
        line += " " + found[1].str();
    }
    if (std::regex_search(body, found, toDate)) {
        line += "-" + found[1].str();
    }
    if (std::regex_search(body, found, afterAlter)) {
        line += " after " + found[1].str();
    }
    return line;
}

class PullRequestsTest : public WriteBackFixture {
protected:
    [[nodiscard]] std::vector<std::string> requestsReceived() const {
        std::vector<std::string> lines;
        for (const tallysim::LoggedRequest& request : tally->simulator().requests()) {
            lines.push_back(describedRequest(request.body));
        }
        return lines;
    }

    // Counts lines equal to the bare collection name; a ledger read that carried dates or an
    // AlterID filter would get a longer line and not be counted.
    [[nodiscard]] std::size_t ledgerReads() const {
        const std::vector<std::string> lines = requestsReceived();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "KVRLedgers"));
    }

    // Takes the first voucher whose whole narration matches. ADD_FAILURE is used because the fatal
    // gtest macros cannot stand in a function that returns a value; the -1 lets the caller run on
    // with the test already marked as failed.
    [[nodiscard]] std::int64_t alterIdNarrated(const std::string& narration) {
        for (const tallysim::Voucher& voucher : tallyVouchers()) {
            if (voucher.narration == narration) {
                return voucher.alterId;
            }
        }
        ADD_FAILURE() << "no voucher narrated " << narration;
        return -1;
    }

    // Starts from 0, which is therefore the answer for a book without vouchers.
    [[nodiscard]] std::int64_t highestVoucherAlterId() {
        std::int64_t highest = 0;
        for (const tallysim::Voucher& voucher : tallyVouchers()) {
            highest = std::max(highest, voucher.alterId);
        }
        return highest;
    }

    // Changes the voucher of that narration in Tally as a user would, which gives it the next AlterID.
    void alterInTally(const std::string& narration, const std::function<void(tallysim::Voucher&)>& change) {
        // A false result from `withCompany` fails the test here, rather than letting it go on as
        // if the voucher had been altered.
        EXPECT_TRUE(tally->simulator().withCompany(companyName, [&](tallysim::Company& company) {
            for (tallysim::Voucher& voucher : company.vouchers) {
                if (voucher.narration == narration) {
                    change(voucher);
                    // Set after `change` has run, so the new number stands whatever the callback
                    // did to the voucher. If several vouchers share the narration, each takes a
                    // number of its own.
                    voucher.alterId = company.nextAlterId();
                }
            }
        }));
    }
};

// Covers one new party and three receipts, the last for a party Tally does not hold. The year is
// read in twelve monthly windows before the first receipt is imported; after that, each import is
// followed by a read of June alone, filtered to AlterIDs above the highest one already seen.
TEST_F(PullRequestsTest, AWriteReadsTheYearAndTheLedgersOnceThenOnlyWhatEachVoucherChanged) {
    static_cast<void>(stage("Client", Json::parse(R"({"name": "Nova Retail"})")));
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 100, "date": "2024-06-01", "entryId": 701})")));
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Nova Retail", "moneyName": "Cash",
        "amount": 200, "date": "2024-06-20", "entryId": 702})")));
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Nobody Known", "moneyName": "Cash",
        "amount": 300, "date": "2024-06-21", "entryId": 703})")));
    // Taken before the pull, because it is the mark the first read after a write must start from;
    // taken later, it would include the receipts just written.
    const std::int64_t highestBefore = highestVoucherAlterId();

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 4);
    EXPECT_EQ(log, (QStringList{QStringLiteral("Client Nova Retail: written"),
                                QStringLiteral("Receipt Acme Tools: written"),
                                QStringLiteral("Receipt Nova Retail: written"),
                                QStringLiteral("Receipt Nobody Known: refused: Tally has no ledger \"Nobody "
                                               "Known\"")}));
    // The payload has no narration of its own, so the tag is the whole narration. This AlterID is
    // the mark for the second June read, which shows that the first read moved the mark on.
    const std::int64_t firstWritten = alterIdNarrated("[KVR:701]");
    const std::vector<std::string> expected{
        "KVRLedgers",
        "import All Masters",
        // The new party is found, and every later entry finds it in this list.
        "KVRLedgers",
        "KVRVouchers 20240401-20240430",
        "KVRVouchers 20240501-20240531",
        "KVRVouchers 20240601-20240630",
        "KVRVouchers 20240701-20240731",
        "KVRVouchers 20240801-20240831",
        "KVRVouchers 20240901-20240930",
        "KVRVouchers 20241001-20241031",
        "KVRVouchers 20241101-20241130",
        "KVRVouchers 20241201-20241231",
        "KVRVouchers 20250101-20250131",
        "KVRVouchers 20250201-20250228",
        "KVRVouchers 20250301-20250331",
        "import Vouchers",
        "KVRVouchers 20240601-20240630 after " + std::to_string(highestBefore),
        "import Vouchers",
        "KVRVouchers 20240601-20240630 after " + std::to_string(firstWritten),
        // A refusal that rests on what Tally holds is told only while the company is still open there.
        "KVRCompanies",
    };
    // Compares the full list, so a surplus, missing or reordered request fails as well as a wrong
    // one.
    EXPECT_EQ(requestsReceived(), expected);
}

// One row of the ledger-read table. Entries are staged in the order given, and the last one has to
// end as written, so each row closes with a receipt for a ledger that Tally already has.
struct LedgerReadCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> entries; // kind, payload
    // When true, imports of masters get a canned error answer while all other requests go through
    // to the simulator.
    bool tallyRefusesLedgers;
    std::size_t ledgerReads;
};

// The two receipts differ in entry id as well as party and date, so a row can stage both without
// their being taken for one entry.
const char* const plainReceipt = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 40,
    "date": "2024-08-01", "entryId": 720})";
const char* const secondReceipt = R"({"partyName": "ABC Pvt. Ltd.", "moneyName": "Cash", "amount": 50,
    "date": "2024-08-02", "entryId": 721})";

// gtest finds this overload by the type's namespace and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const LedgerReadCase& given, std::ostream* out) {
    *out << given.name;
}

class PullLedgerReadsTest : public PullRequestsTest, public ::testing::WithParamInterface<LedgerReadCase> {};

// The expected count is one read plus one for each party actually written: none written gives 1,
// two written give 3. A party that Tally already holds or refuses adds nothing.
TEST_P(PullLedgerReadsTest, TheLedgersAreReadOnceAndAgainOnlyAfterAPartyIsWritten) {
    const LedgerReadCase& given = GetParam();
    for (const auto& [kind, payload] : given.entries) {
        static_cast<void>(stage(kind, Json::parse(payload)));
    }
    if (given.tallyRefusesLedgers) {
        // An empty optional leaves the request to the simulator, so the receipt after the refused
        // party is still written for real.
        tallyAnswer = [](const QString& envelope) -> std::optional<QByteArray> {
            if (!envelope.contains(QStringLiteral("<REPORTNAME>All Masters</REPORTNAME>"))) {
                return std::nullopt;
            }
            return QByteArray("<RESPONSE><CREATED>0</CREATED><ERRORS>1</ERRORS><LINEERROR>Not now"
                              "</LINEERROR></RESPONSE>");
        };
    }

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), static_cast<qsizetype>(given.entries.size()));
    // Looks at the last outcome alone, since an earlier entry may rightly be refused, as in the
    // row where Tally turns the party down.
    EXPECT_EQ(outcomes.back().result, QStringLiteral("written")) << ::testing::PrintToString(outcomes.back());
    EXPECT_EQ(ledgerReads(), given.ledgerReads);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PullLedgerReadsTest,
    ::testing::Values(
        LedgerReadCase{"vouchers only", {{"Receipt", plainReceipt}, {"Receipt", secondReceipt}}, false, 1},
        LedgerReadCase{"a party Tally holds",
                       {{"Client", R"({"name": "Acme Tools"})"}, {"Receipt", plainReceipt}},
                       false,
                       1},
        LedgerReadCase{
            "a new party",
            {{"Client", R"({"name": "Nova Retail"})"}, {"Receipt", plainReceipt}, {"Receipt", secondReceipt}},
            false,
            2},
        LedgerReadCase{"two new parties",
                       {{"Client", R"({"name": "Nova Retail"})"},
                        {"Vendor", R"({"name": "Kovra Couriers"})"},
                        {"Receipt", plainReceipt}},
                       false,
                       3},
        LedgerReadCase{"a party Tally refuses",
                       {{"Client", R"({"name": "Nova Retail"})"}, {"Receipt", plainReceipt}},
                       true,
                       1}),
    [](const ::testing::TestParamInfo<LedgerReadCase>& info) {
        // gtest accepts only letters, digits and underscores in a parameter's name, hence the
        // replacement; the names must also stay distinct after it.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// What the read after a write brings back: the voucher just written, and any voucher of that month that
// was changed in Tally since the year was read, which takes the place of the copy kept.
struct ReadBackCase {
    const char* name;
    // Must carry entry id 801, because the test finds the written voucher by the narration
    // "[KVR:801]".
    const char* firstEntry;
    // Done in Tally while it takes the first entry.
    std::function<void(tallysim::Voucher&)> changeOfCounter;
    const char* secondEntry;
    // The empty string means that the second entry must be written without a warning.
    const char* secondWarning;
};

void PrintTo(const ReadBackCase& given, std::ostream* out) {
    *out << given.name;
}

class PullReadBackTest : public PullRequestsTest, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(PullReadBackTest, TheReadAfterAWriteTakesInWhatChanged) {
    const ReadBackCase& given = GetParam();
    static_cast<void>(stage("Receipt", Json::parse(given.firstEntry)));
    static_cast<void>(stage("Receipt", Json::parse(given.secondEntry)));
    // The handler can be called for several requests, and this flag limits the change to the first
    // call. It is captured by reference, so the pull has to run while this test body is still
    // active.
    bool changed = false;
    if (given.changeOfCounter) {
        tallyAnswer = [this, &given, &changed](const QString&) -> std::optional<QByteArray> {
            if (!changed) {
                alterInTally("Counter", given.changeOfCounter);
                changed = true;
            }
            return std::nullopt;
        };
    }

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].result, QStringLiteral("written"));
    EXPECT_EQ(outcomes[1].result, QStringLiteral("written"));
    EXPECT_EQ(outcomes[1].warning, QString::fromUtf8(given.secondWarning));
    const std::vector<std::string> reports = reportsSent();
    ASSERT_EQ(reports.size(), 2U);
    // The closing brace is part of the search text, so an AlterID that merely begins with the same
    // digits, such as 120 for 12, does not pass.
    EXPECT_NE(reports[0].find(",\"alterId\":" + std::to_string(alterIdNarrated("[KVR:801]")) + "}"),
              std::string::npos)
        << reports[0];
    // Two imports show that a warning about a similar voucher does not hold the second entry back.
    EXPECT_EQ(importsReceived().size(), 2U);
}

// The month of the first entry decides which month is read again after the write: July for this
// one, May for the next, where the "Counter" receipt lies.
const char* const acmeOfJuly = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 250,
    "date": "2024-07-01", "entryId": 801})";
const char* const acmeOfMay = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 250,
    "date": "2024-05-20", "entryId": 801})";
// The same type, date, party and amount as the receipt narrated "Counter".
const char* const likeCounter = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 500,
    "date": "2024-05-09", "entryId": 802})";

// In the first row the second entry differs from the first in its id alone, so the copy read back
// must raise the warning. In the other two it resembles "Counter" as it stood when the year was
// read, so a warning would mean that the outdated copy was still in use.
INSTANTIATE_TEST_SUITE_P(
    Changes, PullReadBackTest,
    ::testing::Values(
        ReadBackCase{"the voucher just written", acmeOfJuly, nullptr,
                     R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 250, "date": "2024-07-01",
                        "entryId": 802})",
                     "Tally already has one like it"},
        ReadBackCase{"a voucher of the month cancelled meanwhile", acmeOfMay,
                     [](tallysim::Voucher& counter) { counter.cancelled = true; }, likeCounter, ""},
        ReadBackCase{"a voucher moved into the month meanwhile", acmeOfJuly,
                     [](tallysim::Voucher& counter) {
                         // The new date falls in July, the month read after the write. The voucher
                         // comes back under that date, and its copy of 9 May must give way, or the
                         // second entry would still match it.
                         counter.date = tallysim::Date{2024, 7, 9};
                     },
                     likeCounter, ""}),
    [](const ::testing::TestParamInfo<ReadBackCase>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
} // namespace write_back_testing
