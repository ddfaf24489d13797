// Linking old entries: the texts of the preview from the service's counts and rows, and the flow from the
// button through the preview to the linking.

#include "sync_card_fixture.h"

#include "ui/link_old_text.h"
#include "ui/server_time.h"

namespace {

using namespace ui_testing;

// Covers the linking of old entries from its texts to its requests. RowText and PreviewCounts give
// hand-made JSON to the link_old_text functions and compare exact strings, while LinkOldFlowTest
// goes through the button and the preview dialog. Preview and linking use the same backfill path
// and differ in the apply flag: false for the preview, true for the linking. A prepared answer
// must be set before the click that sends its request; the last test sets none and takes the
// service's own reply.
constexpr const char* aGuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
// In milliseconds since 1970: 19814 days of 86400000 each. That is beyond 32 bits, hence the
// 64-bit type.
constexpr std::int64_t aDay = 1711929600000; // midnight UTC, 1 April 2024

// name becomes part of the test's name, so it must be unique in the suite and free of spaces and
// punctuation.
struct RowCase {
    const char* name;
    Json row;
    QString text;
};

class RowText : public testing::TestWithParam<RowCase> {};

TEST_P(RowText, ShowsTheValuesInOrderWithoutNullsAndGuids) {
    EXPECT_EQ(link_old_text::rowText(GetParam().row), GetParam().text);
}

// Made with serverTime itself, so the cases check where the date stands in a row and not how a
// date is written. The stamp goes in as its decimal digits.
const QString dayShown = serverTime(std::optional<QString>(QString::number(aDay)));

// The guid values are left out in upper case with five groups and in lower case with four, while
// the two-group code is shown. TheRowsOwnOrder puts problem before number, which sorting the keys
// would reverse, so the row's own key order has to survive. A row with nothing to show and a value
// that is no object both give an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowText,
    testing::Values(
        RowCase{"GuidStampAndNumber", Json{{"guid", aGuid}, {"date", aDay}, {"number", "INV-12"}},
                dayShown + QStringLiteral("  ·  INV-12")},
        RowCase{"LowerCaseGuidAndNull",
                Json{{"number", "R-7"},
                     {"guid", "0f8fad5b-d9cb-469f-a165"},
                     {"note", nullptr},
                     {"type", "Receipt"}},
                QStringLiteral("R-7  ·  Receipt")},
        RowCase{"TheRowsOwnOrder", Json{{"problem", "duplicate"}, {"number", "J-1"}},
                QStringLiteral("duplicate  ·  J-1")},
        RowCase{"NumbersAndTruthValuesAsJson", Json{{"amount", 12.5}, {"posted", true}, {"count", 3}},
                QStringLiteral("12.5  ·  true  ·  3")},
        RowCase{"NotQuiteAGuid", Json{{"code", "0f8fad5b-d9cb"}}, QStringLiteral("0f8fad5b-d9cb")},
        RowCase{"NothingToShow", Json{{"guid", aGuid}, {"note", nullptr}}, QString()},
        RowCase{"NotAnObject", Json::array({"x"}), QString()}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// toLink is the number of candidates less duplicates and conflicts, and summary is the full
// sentence with each count as it was sent.
struct CountsCase {
    const char* name;
    Json counts;
    qint64 toLink;
    QString summary;
};

class PreviewCounts : public testing::TestWithParam<CountsCase> {};

TEST_P(PreviewCounts, ShowTheCountsAsSentAndWhatIsLeftToLink) {
    BackfillResult preview;
    // The counts are the one part filled in; the number to link and the sentence must come from
    // them without any rows.
    preview.counts = GetParam().counts;
    EXPECT_EQ(link_old_text::toLink(preview), GetParam().toLink);
    EXPECT_EQ(link_old_text::summary(preview), GetParam().summary);
}

// Counts may arrive as numbers or as digits in text: "8", "0" and "2" still give 8 - 0 - 2 = 6. A
// missing count is shown and reckoned as 0. Text that is no number reckons as 0 but is shown
// unchanged, so "n/a" leaves 4 to link.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewCounts,
    testing::Values(
        CountsCase{"Numbers", Json{{"candidates", 5}, {"duplicate", 1}, {"conflict", 1}}, 3,
                   QStringLiteral("Entries synced the old way: 5. To link: 3. Duplicates: 1. Conflicts: 1.")},
        CountsCase{"Texts", Json{{"candidates", "8"}, {"duplicate", "0"}, {"conflict", "2"}}, 6,
                   QStringLiteral("Entries synced the old way: 8. To link: 6. Duplicates: 0. Conflicts: 2.")},
        CountsCase{"Missing", Json::object(), 0,
                   QStringLiteral("Entries synced the old way: 0. To link: 0. Duplicates: 0. Conflicts: 0.")},
        CountsCase{
            "NotANumber", Json{{"candidates", 4}, {"duplicate", "n/a"}}, 4,
            QStringLiteral("Entries synced the old way: 4. To link: 4. Duplicates: n/a. Conflicts: 0.")}),
    [](const testing::TestParamInfo<CountsCase>& info) { return std::string(info.param.name); });

// The service's answer to the backfill, as its envelope.
std::string backfillReply(const Json& counts, const Json& rows) {
    // The counts travel as a list of one row in rs0, and the entries as the list rs1.
    return Json{{"status", 1}, {"data", {{"rs0", Json::array({counts})}, {"rs1", rows}}}}.dump();
}

class LinkOldFlowTest : public SyncCardTest {
protected:
    // Prepares the answer first, then clicks and waits for the dialog. The answer is limited to
    // one request, so it does not also serve the linking that may follow. Callers check the result
    // for null before using it.
    QDialog* openPreview(const Json& counts, const Json& rows) {
        service.setFault("/account/tally/link/backfill",
                         kovrasim::Fault::raw(200, backfillReply(counts, rows)).only(1));
        click(button("linkOldButton"));
        return waitForDialog("linkOldDialog");
    }
};

TEST_F(LinkOldFlowTest, ThePreviewOffersToLinkWhatIsLeftAndTheLinkingSaysHowManyItLinked) {
    signInAs();
    QDialog* preview =
        openPreview(Json{{"candidates", 5}, {"duplicate", 1}, {"conflict", 1}},
                    Json::array({Json{{"guid", aGuid}, {"date", aDay}, {"number", "INV-12"}}}));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->width(), 620);
    EXPECT_TRUE(showsText(preview, QStringLiteral("Link old entries")));
    EXPECT_TRUE(showsText(
        preview, QStringLiteral("Entries synced the old way: 5. To link: 3. Duplicates: 1. Conflicts: 1.")));
    EXPECT_TRUE(showsText(preview, dayShown + QStringLiteral("  ·  INV-12")));
    // The label carries the number left to link, 5 - 1 - 1 = 3, and not the 5 candidates.
    EXPECT_EQ(buttonTexts(preview), (QStringList{"Close", "Link 3"}));
    const std::vector<kovrasim::RecordedRequest> counted = service.requestsTo("/account/tally/link/backfill");
    ASSERT_EQ(counted.size(), 1u);
    // Opening the preview must ask for counting alone; with apply true, entries would be linked
    // before the user agreed.
    EXPECT_EQ(counted.front().json().at("apply"), false);

    // Set once the preview is open, so that it answers the linking request. The linked count is
    // sent as text here and must still read as 3 in the message.
    service.setFault("/account/tally/link/backfill",
                     kovrasim::Fault::raw(200, backfillReply(Json{{"linked", "3"}}, Json::array())));
    click(buttonLabelled(preview, QStringLiteral("Link 3")));
    waitFor([this] { return !shortMessage().isEmpty(); }, "the short message");
    settle();
    EXPECT_EQ(shortMessage(), QStringLiteral("Linked 3 entries."));
    const std::vector<kovrasim::RecordedRequest> asked = service.requestsTo("/account/tally/link/backfill");
    // Guards back() below and shows that one click sent one linking request after the preview's.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.back().json().at("apply"), true);
}

TEST_F(LinkOldFlowTest, NothingLeftToLinkOffersOnlyClose) {
    signInAs();
    // 2 - 1 - 1 leaves 0 to link, so the dialog must not offer a Link button.
    QDialog* preview = openPreview(Json{{"candidates", 2}, {"duplicate", 1}, {"conflict", 1}}, Json::array());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(buttonTexts(preview), QStringList{"Close"});
    click(buttonLabelled(preview, QStringLiteral("Close")));
    settle();
    // Gives a request sent by mistake time to arrive; counting at once could miss it.
    QTest::qWait(50);
    EXPECT_EQ(service.requestsTo("/account/tally/link/backfill").size(), 1u) << "closing links nothing";
}

TEST_F(LinkOldFlowTest, TheRealServicesPreviewOfTheDemoCompany) {
    signInAs();
    syncThroughTheButton();
    click(button("linkOldButton"));
    QDialog* preview = waitForDialog("linkOldDialog");
    ASSERT_NE(preview, nullptr);
    const QStringList lines = dialogLines(preview);
    // front() below needs at least one line. Just the start of that line is compared, because the
    // counts come from the service and not from this test.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Entries synced the old way: ")))
        << lines.front().toStdString();
    click(buttonLabelled(preview, QStringLiteral("Close")));
    settle();
}

} // namespace
