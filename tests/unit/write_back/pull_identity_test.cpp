/*
 * Checks how an entry is tied to its voucher by its id, so that a later run recognises it, and
 * what happens when the id is absent or used twice. Most tests stage entries, pull, and then look
 * at the simulated company's vouchers by their [KVR:id] tag. Where recognition itself is tested,
 * writeThenPullAgain() loses the first report, so the second pull succeeds only by finding the
 * voucher already there.
 */
#include "write_back_fixture.h"

#include "common/failures.h"

#include <algorithm>

namespace write_back_testing {
namespace {

using kovrasim::Fault;
using kovrasim::Json;

// The vouchers of the simulated company whose narration holds the tag.
std::vector<tallysim::Voucher> tagged(const std::vector<tallysim::Voucher>& vouchers,
                                      const std::string& tag) {
    // Matches the tag anywhere in the narration, so a voucher is found whether or not text stands
    // before its tag.
    std::vector<tallysim::Voucher> found;
    std::copy_if(
        vouchers.begin(), vouchers.end(), std::back_inserter(found),
        [&tag](const tallysim::Voucher& each) { return each.narration.find(tag) != std::string::npos; });
    return found;
}

// A written entry must be recognised by the next run: these entries were written by an earlier run whose
// report got lost, and must be reported without being written again.
class PullIdentityTest : public WriteBackFixture {
protected:
    // Writes the entry in a first run whose report fails, then pulls it again.
    QList<PullOutcome> writeThenPullAgain(const std::string& kind, const char* payload) {
        static_cast<void>(stage(kind, Json::parse(payload)));
        kovra->setFault(reportPath, Fault::refuse("The service is busy").only(1));
        const QList<PullOutcome> first = pull();
        EXPECT_EQ(first.size(), 1);
        // value(0) gives a default outcome for an empty list, so a first run without outcomes
        // fails this check instead of reading past the end. ASSERT_EQ cannot be used here because
        // it needs a function that returns void.
        EXPECT_EQ(first.value(0).result, QStringLiteral("written; not reported: The service is busy"));
        return pull();
    }
};

TEST_F(PullIdentityTest, AKindInAnotherCaseIsWrittenOnceAsTallySpellsItAndFoundAgain) {
    const QList<PullOutcome> second = writeThenPullAgain("receipt", R"({"partyName": "Acme Tools",
        "moneyName": "Cash", "amount": 40, "date": "2024-07-04", "entryId": 5101})");

    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.front().result, QStringLiteral("written"));
    // The imports of both runs are counted together, so one import shows that "receipt" was
    // recognised as the stored "Receipt" the second time.
    const std::vector<std::string> imports = importsReceived();
    ASSERT_EQ(imports.size(), 1U);
    EXPECT_NE(imports.front().find("<VOUCHERTYPENAME>Receipt</VOUCHERTYPENAME>"), std::string::npos);
    const std::vector<tallysim::Voucher> written = tagged(tallyVouchers(), "[KVR:5101]");
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written.front().type, "Receipt");
}

TEST_F(PullIdentityTest, APaymentInAnotherCaseStillDebitsTheParty) {
    // The kind has spaces around it as well as capitals, and both must be gone before it decides
    // which side the party stands on.
    static_cast<void>(stage(" PAYMENT ", Json::parse(R"({"partyName": "Bharat Steel", "moneyName": "Cash",
        "amount": 60, "date": "2024-07-05", "entryId": 5102})")));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes.front().result, QStringLiteral("written"));
    const std::vector<tallysim::Voucher> written = tagged(tallyVouchers(), "[KVR:5102]");
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written.front().type, "Payment");
    // Voucher lines refer to ledgers by number, not by name, so the party's number is looked up
    // first to find its line.
    std::optional<std::uint32_t> steel;
    tally->simulator().withCompany(
        companyName, [&steel](tallysim::Company& company) { steel = company.findLedger("Bharat Steel"); });
    const std::vector<tallysim::LedgerEntry>& lines = written.front().entries;
    const auto partyLine =
        std::find_if(lines.begin(), lines.end(),
                     [&steel](const tallysim::LedgerEntry& line) { return line.ledger == steel; });
    ASSERT_NE(partyLine, lines.end());
    // A debit has a negative amount here. A kind that was not recognised as a payment could put
    // the party on the credit side with the right type and total.
    EXPECT_LT(partyLine->amount, 0) << "a payment debits the party";
}

TEST_F(PullIdentityTest, EntriesWithoutAnIdAreRefusedAndNothingIsWritten) {
    const char* withoutId = R"({"partyName": "Acme Tools", "moneyName": "Cash", "amount": 70,
        "date": "2024-07-06"})";
    // The two entries are identical, so without an id no tag could tell one's voucher from the
    // other's. Each is refused for itself, under its own stage id.
    const std::int64_t first = stage("Receipt", Json::parse(withoutId));
    const std::int64_t second = stage("Receipt", Json::parse(withoutId));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].result, QStringLiteral("refused: The entry has no id"));
    EXPECT_EQ(outcomes[1].result, QStringLiteral("refused: The entry has no id"));
    EXPECT_TRUE(importsReceived().empty());
    const std::vector<std::string> reports = reportsSent();
    ASSERT_EQ(reports.size(), 2U);
    for (const auto& [report, id] : {std::pair{reports[0], first}, std::pair{reports[1], second}}) {
        const Json body = Json::parse(report);
        EXPECT_EQ(body.at("stageId"), id);
        EXPECT_EQ(body.at("ok"), false);
    }
}

TEST_F(PullIdentityTest, ASecondEntryWithTheSameIdIsRefusedAndTheFirstIsWrittenOnce) {
    // Party, amount and date all differ between the two entries, so only the shared id "e-5103"
    // can cause the refusal. It also shows that an id may be text.
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "Acme Tools", "moneyName": "Cash",
        "amount": 80, "date": "2024-07-07", "entryId": "e-5103"})")));
    static_cast<void>(stage("Receipt", Json::parse(R"({"partyName": "ABC Pvt. Ltd.", "moneyName": "Cash",
        "amount": 90, "date": "2024-07-08", "entryId": "e-5103"})")));

    const QList<PullOutcome> outcomes = pull();

    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].result, QStringLiteral("written"));
    EXPECT_EQ(outcomes[1].result, QStringLiteral("refused: Another approved entry has the same id"));
    EXPECT_EQ(importsReceived().size(), 1U);
    const std::vector<tallysim::Voucher> written = tagged(tallyVouchers(), "[KVR:e-5103]");
    ASSERT_EQ(written.size(), 1U);
    // The date tells which of the two was written: 7 July is the first entry's, 8 July the
    // second's.
    EXPECT_EQ(written.front().date, (tallysim::Date{2024, 7, 7}));
}

TEST_F(PullIdentityTest, ANarrationWithCharactersXmlCannotCarryIsWrittenWithoutThemAndFoundAgain) {
    const QList<PullOutcome> second = writeThenPullAgain("Receipt", R"({"partyName": "Acme Tools",
        "moneyName": "Cash", "amount": 45, "date": "2024-07-09", "entryId": 5104,
        "narration": "Bell\u0007 esc\u001b[1m vt\u000b ff\u000c nul\u0000 end"})");

    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.front().result, QStringLiteral("written"));
    EXPECT_EQ(importsReceived().size(), 1U);
    const std::vector<tallysim::Voucher> written = tagged(tallyVouchers(), "[KVR:5104]");
    ASSERT_EQ(written.size(), 1U);
    // Only the control characters go. The escape character is dropped but its printable rest "[1m"
    // stays, and the NUL does not cut the text short, since " end" and the tag still follow.
    EXPECT_EQ(written.front().narration, "Bell esc[1m vt ff nul end [KVR:5104]");
}

} // namespace
} // namespace write_back_testing
