// Text from outside drawn by every screen that shows it: names of the firm, its users and its Tally
// company, messages and rows of the service, the update descriptor. Each of the hostile texts must reach
// the user as the characters it holds, never as markup, an image or a link, and must not widen the window.

#include "hostile_texts.h"
#include "status_screen_helpers.h"
#include "sync_card_fixture.h"
#include "tls_server.h"

#include "ui/entry_card.h"
#include "ui/plain_label.h"
#include "ui/run_words.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>

namespace {

using namespace ui_testing;
using hostile::Text;

// The screens over a firm, its Owner and the company active in Tally, all named with the hostile text.
class HostileTextTest : public SyncCardTest, public testing::WithParamInterface<Text> {
protected:
    // The seed has to be ready when the base is constructed. GetParam() can be used this early
    // because GoogleTest sets the parameter before it creates the test object.
    HostileTextTest()
        : SyncCardTest(hostile::seedNaming(GetParam().text)) {}

    void prepare() override {
        // The company in Tally carries the same name as the firm, and it is the active one. The
        // tests that need a matching company rest on this; the picker test closes it again to get
        // the opposite case.
        tally.simulator().addCompany(status_testing::openCompany(hostile(), "guid-hostile", 2026));
        ASSERT_TRUE(tally.simulator().activate(hostile()));
    }

    // The same parameter in two string types: this one feeds the simulators and JSON, text() is
    // for what the widgets show. Both must stay derived from GetParam(), or the expected and the
    // served texts would differ.
    [[nodiscard]] static std::string hostile() { return GetParam().text.toStdString(); }
    [[nodiscard]] static const QString& text() { return GetParam().text; }

    // The user name typed in is the hostile text too, since the seed names the Owner with it.
    void signIn() { signInAs(text(), QStringLiteral("demo")); }

    // Lets every layout of the windows take the texts in before anything is measured.
    static void settleLayouts() {
        // Handling one layout request can post another for the widget around it, so a single pass
        // may leave outer layouts with old sizes. The null receiver delivers the pending requests
        // of all widgets, not those of one window.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // The widget lies within its window, no scroll area around it has to scroll sideways, and neither
    // its window nor the main window has grown wider than the main window is.
    void expectFits(const QWidget* widget) const {
        // Geometry read before the layouts have run would be that of the previous text, and the
        // checks below could pass wrongly.
        settleLayouts();
        const QWidget* top = widget->window();
        const QRect inTop(widget->mapTo(top, QPoint(0, 0)), widget->size());
        EXPECT_GE(inTop.left(), 0) << widget->objectName().toStdString();
        // QRect::right() is left + width - 1, so in a window 400 wide the last column a widget may
        // reach is 399.
        EXPECT_LE(inTop.right(), top->width() - 1) << widget->objectName().toStdString();
        for (const QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
            // A wide text inside a scroll area leaves the window's width alone and shows up as
            // sideways scroll range instead. A maximum of 0 means the content fits. The walk
            // starts at the parent, so a scroll area passed in as the widget itself is not
            // examined.
            if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(around)) {
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << around->objectName().toStdString();
            }
        }
        // The widget may sit in a dialog, which is a window of its own, so the main window is
        // measured separately. It must have exactly the default width, while a dialog may be
        // narrower.
        EXPECT_LE(top->width(), QuillsetApp::defaultWidth);
        EXPECT_EQ(window->width(), QuillsetApp::defaultWidth);
    }

    // The label shows exactly the text, as characters, within the window.
    void expectReads(const QLabel* label, const QString& shown) const {
        // A failed lookup by labelReading() arrives here as null and is reported with the text
        // that was sought. The assertion leaves this helper, not the test that called it.
        ASSERT_NE(label, nullptr) << shown.toStdString();
        // QLabel::text() returns the string that was set, whether it is drawn as characters or as
        // markup. Comparing the text alone would therefore pass for a label that renders a link,
        // so both checks are needed.
        hostile::expectPlain(label);
        EXPECT_EQ(label->text(), shown);
        expectFits(label);
    }

    // No label under the root reads its text as markup, and no tool tip holds a link or an image.
    static void expectNoMarkupUnder(const QWidget* root) {
        // findChildren() searches the whole tree and includes hidden labels, but not the root
        // itself.
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            hostile::expectPlain(label);
        }
        for (const QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->toolTip().isEmpty()) {
                // Qt decides from the content whether a tool tip is rich text, so a tip set from a
                // plain string can still turn into markup. What counts here is how the tip would
                // be read, not which characters it holds.
                const hostile::Reading reading = hostile::readMarkup(widget->toolTip());
                EXPECT_FALSE(reading.link || reading.image) << widget->toolTip().toStdString();
            }
        }
    }

    // The visible label under the root whose text is exactly this one.
    [[nodiscard]] static QLabel* labelReading(const QWidget* root, const QString& shown) {
        // The comparison is exact, so a label that shortened or escaped the text is not found and
        // the caller gets null.
        for (QLabel* label : visibleOf<QLabel>(root)) {
            if (label->text() == shown) {
                return label;
            }
        }
        return nullptr;
    }

    // A label cut short to its width shows the whole text in its tool tip, read as written.
    static void expectWholeInToolTip(QLabel* label) {
        auto* plain = qobject_cast<PlainLabel*>(label);
        ASSERT_NE(plain, nullptr);
        // A text that fits on its line is not cut short, and there is nothing to look up in a tool
        // tip. Short hostile texts end the check here.
        if (plain->width() >= plain->lineWidth()) {
            return;
        }
        // The help event is sent straight to the label, which avoids waiting for a hover. It takes
        // the same point twice, in the label's coordinates and in the screen's.
        QHelpEvent asked(QEvent::ToolTip, QPoint(4, 4), label->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(label, &asked);
        ASSERT_TRUE(QToolTip::isVisible());
        hostile::expectToolTipReads(QToolTip::text(), label->text());
        // The tip is a window shared by the whole application, so it is taken down before anything
        // else is checked.
        QToolTip::hideText();
    }

    // The result may be null when no such dialog appears, so callers assert on it before use.
    [[nodiscard]] QDialog* openAndWait(const char* buttonName, const char* dialogName) {
        click(button(buttonName));
        return waitForDialog(dialogName);
    }

    void closeWith(QDialog* dialog, const QString& buttonText) {
        click(buttonLabelled(dialog, buttonText));
        // The dialog must be gone before the test goes on, as openDialog() would otherwise still
        // find it.
        waitFor([] { return openDialog() == nullptr; }, "the dialog to close");
        settle();
    }
};

TEST_P(HostileTextTest, TheTitleBarNamesTheFirmAndTheUserAsWritten) {
    signIn();
    QLabel* account = named<QLabel>("accountLabel");
    // One call of arg() fills both markers and does not scan what it put in, so a hostile text
    // containing a percent sign and a digit stays intact. The label's text is the whole string
    // even when the drawing is cut short, which is why the tool tip is checked as well.
    expectReads(account, QStringLiteral("%1 (%1)").arg(text()));
    expectNoMarkupUnder(screen());
    expectWholeInToolTip(account);
}

TEST_P(HostileTextTest, TheSignInBannerShowsTheRefusalAsWritten) {
    // The fault has to be in place before the button is clicked. It makes the service refuse the
    // sign-in with the hostile text as its reason.
    service.setFault("/ca/login", kovrasim::Fault::refuse(hostile()));
    typeInto(named<QLineEdit>("usernameField"), QStringLiteral("demo"));
    typeInto(named<QLineEdit>("passwordField"), QStringLiteral("demo"));
    click(buttonLabelled(screen(), QStringLiteral("Sign in")));
    // The controller holds the message first; settle() then gives the screen time to show it.
    // Looking for the banner without that could find none.
    waitFor([this] { return controller->message().has_value(); }, "the refusal");
    settle();
    const QList<StatusBanner*> banners = visibleOf<StatusBanner>(screen());
    ASSERT_EQ(banners.size(), 1);
    expectReads(banners.front(), text());
    expectNoMarkupUnder(screen());
}

TEST_P(HostileTextTest, TheTwoWayQuestionAndItsRefusalShowTheFirmAndTheReasonAsWritten) {
    signIn();
    // The refusal is set after signing in and answers the switch request, which goes out when the
    // question is confirmed. The firm's name is thus checked in the question and the reason in the
    // message that follows.
    service.setFault("/account/tally/two-way/set", kovrasim::Fault::refuse(hostile()));
    click(named<QAbstractButton>("twoWaySwitch"));
    QDialog* question = waitForDialog("twoWayDialog");
    ASSERT_NE(question, nullptr);
    const QString firmLine =
        QStringLiteral("This is for the whole firm \"%1\". Nothing more is sent for approval or "
                       "written into Tally from Kovra. The one-way sync keeps running.")
            .arg(text());
    expectReads(labelReading(question, firmLine), firmLine);
    expectNoMarkupUnder(question);
    click(buttonLabelled(question, QStringLiteral("Switch off")));
    waitFor([this] { return !shortMessage().isEmpty(); }, "the refusal");
    settle();
    // The short message is looked up from the window, not from the current screen as the other
    // labels are.
    expectReads(window->findChild<QLabel*>(QStringLiteral("shortMessage")), text());
}

TEST_P(HostileTextTest, TheTwoWaySentenceShowsTheServiceReasonAsWritten) {
    // The state is set before signing in, so the first drawing of the sentence already has the
    // reason to show.
    service.service().setTwoWay(hostile(), false, hostile());
    signIn();
    expectReads(
        named<QLabel>("twoWayText"),
        QStringLiteral("Two-way sync: off. Nothing is sent for approval; entries are synced one way. (%1)")
            .arg(text()));
}

TEST_P(HostileTextTest, TheLastRunAndTheLogShowTheServiceReasonAsWritten) {
    signIn();
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse(hostile()));
    syncThroughTheButton();
    // The summary is read again for the expected banner text, so the run must have ended, and as a
    // failure, before going on.
    ASSERT_EQ(controller->lastSummary()->status, RunStatus::failed);
    const auto* banner = named("lastRunBanner")->findChild<StatusBanner*>();
    ASSERT_NE(banner, nullptr);
    // The time of the run is not known in advance, so the expected sentence is built with the
    // program's own wording functions.
    expectReads(banner, QStringLiteral("Last sync %1: %2")
                            .arg(theme::shortTimeText(*controller->lastSyncAt()),
                                 run_words::summaryText(*controller->lastSummary())));
    // Since both sides above come from the same functions, a reason missing from both would go
    // unnoticed. This line makes sure it is really there.
    EXPECT_TRUE(banner->text().contains(text()));
    const QList<QLabel*> problems = visibleOf<QLabel>(named("problemsList"));
    ASSERT_FALSE(problems.isEmpty());
    // The list may hold other problems too, so the line is found by the reason within it and not
    // by its position.
    const auto withTheReason = std::find_if(problems.begin(), problems.end(),
                                            [this](QLabel* line) { return line->text().contains(text()); });
    ASSERT_NE(withTheReason, problems.end());
    // The label is compared with its own text, which cannot differ. What this call adds is that
    // the line is read as plain characters and fits the window.
    expectReads(*withTheReason, (*withTheReason)->text());

    click(button("detailsButton"));
    auto* log = named<QPlainTextEdit>("logView");
    ASSERT_TRUE(log->isVisible());
    // The log is a plain text editor, so containing the text is enough here. The fit is checked
    // for the card around it.
    EXPECT_TRUE(log->toPlainText().contains(text()));
    expectFits(named("logCard"));
    expectNoMarkupUnder(screen());
}

TEST_P(HostileTextTest, TheUpdateSectionShowsTheVersionAndTheNotesAsWritten) {
    // The version string carries the hostile text after its "9.", so the version label is put to
    // the test as well as the notes.
    const std::string version = "9." + hostile();
    // The server is a local object and must outlive the controller's request for the descriptor,
    // which is why it stays in the test's scope to the end.
    testing_support::TlsServer area([this, version](const httplib::Request&, httplib::Response& response) {
        const Json descriptor = {{"version", version},
                                 {"notes", hostile()},
                                 {"url", "/setup-9.exe"},
                                 {"sha256", std::string(64, 'a')}};
        response.set_content(descriptor.dump(), "application/json");
    });
    ASSERT_TRUE(area.valid());
    UpdateSource source;
    source.descriptorUrl = QUrl(area.url(QStringLiteral("/latest.json")));
    source.tls = testing_support::trustingTheTestAuthority();
    // The source is set before signing in, and the offer is awaited only afterwards. Its TLS
    // settings accept the test authority, as the descriptor is fetched from the local TLS server.
    controller->setUpdateSource(source);
    signIn();
    // The card appears once the descriptor has arrived and been read, so the labels are not looked
    // up before that.
    waitFor([this] { return shown("updateCard"); }, "the offer");
    expectReads(named<QLabel>("updateVersionLabel"),
                QStringLiteral("Version %1 is available").arg(QString::fromStdString(version)));
    expectReads(named<QLabel>("updateNotesLabel"), text());
    expectNoMarkupUnder(named("updateCard"));
}

TEST_P(HostileTextTest, TheCompanyCardAndTheConfirmationNameTheCompanyAsWritten) {
    signIn();
    const QList<CompanyCard*> cards = visibleOf<CompanyCard>(screen());
    ASSERT_EQ(cards.size(), 1);
    // The name and the card around it are both measured: a label can be cut to fit while its card
    // still reaches past the window.
    expectReads(cards.front()->findChild<QLabel*>(QStringLiteral("companyName")), text());
    expectFits(cards.front());

    QDialog* confirm = openAndWait("syncButton", "confirmSyncDialog");
    ASSERT_NE(confirm, nullptr);
    // Both lines end in the same text, as company and firm share a name. Each is sought with its
    // prefix, so one cannot stand in for the other.
    for (const QString& line :
         {QStringLiteral("Company: ") + text(), QStringLiteral("Kovra account: ") + text()}) {
        expectReads(labelReading(confirm, line), line);
    }
    expectNoMarkupUnder(confirm);
    // Cancelling ends the test without starting a run.
    closeWith(confirm, QStringLiteral("Cancel"));
}

TEST_P(HostileTextTest, ThePickerSaysAsWrittenWhichFirmNoCompanyMatches) {
    signIn();
    // The company is closed after signing in, and the list is then loaded anew. That reload is
    // what leaves the firm without a match.
    ASSERT_TRUE(tally.simulator().close(hostile()));
    click(button("loadCompaniesButton"));
    settle();
    const auto* banner = named("companyPicker")->findChild<StatusBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    expectReads(banner, QStringLiteral("No open Tally company matches your Kovra firm \"%1\".").arg(text()));
}

TEST_P(HostileTextTest, TheFirmCheckNamesTheFirmAsWritten) {
    // The company chosen before is one of another firm.
    std::string otherGuid;
    // The guid is copied out inside the callback, which is where the simulator lends its company.
    ASSERT_TRUE(tally.simulator().withCompany(
        "Kovra Demo Traders", [&otherGuid](tallysim::Company& books) { otherGuid = books.guid; }));
    // The choice is stored before makeWindow(), so the new window starts with a company of another
    // firm already chosen. In the reverse order the window would have been made without it.
    store->setText(QStringLiteral("company"), QString::fromStdString(otherGuid));
    makeWindow();
    signIn();
    const auto* banner = named("firmCheckBanner")->findChild<StatusBanner*>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    expectReads(banner,
                QStringLiteral("Tally company \"Kovra Demo Traders\" does not match your Kovra firm \"%1\".")
                    .arg(text()));
}

TEST_P(HostileTextTest, TheBranchDropDownCutsALongNameShortAndItsToolTipReadsAsWritten) {
    signIn();
    auto* branches = named<QComboBox>("branchBox");
    ASSERT_TRUE(branches->isVisible());
    // The seed gives the firm two branches, and the first carries the hostile text.
    ASSERT_EQ(branches->count(), 2);
    EXPECT_EQ(branches->itemText(0), text());
    // The item keeps the whole name as its text even if the box draws less of it. The tool tip is
    // read through its role, with no need to open the list.
    hostile::expectToolTipReads(branches->itemData(0, Qt::ToolTipRole).toString(), text());
    expectFits(branches);
}

TEST_P(HostileTextTest, TheApprovalsCardsAndTheOutcomeShowTheEntryAsWritten) {
    // Text stands where the account number, the debit and the total would be numbers. The card
    // must keep each as sent, giving "Account …", "Dr …" and "Total …" instead of dropping the
    // line or showing zero.
    const Json payload = {{"lines", Json::array({{{"accountId", hostile()},
                                                  {"description", {{"item", hostile()}}},
                                                  {"debit", hostile()}}})},
                          {"total", hostile()}};
    // The status, action and direction keep ordinary values, because the card turns them into
    // words of its own such as "Post" and "Tally → Kovra". The other texts are hostile. The
    // stage_id of 11 is what the answer to the decision refers to later.
    const Json row = {{"stage_id", 11},
                      {"stage_status", "Pending"},
                      {"kind", hostile()},
                      {"action", "post"},
                      {"direction", "from_tally"},
                      {"summary", hostile()},
                      {"proposed_at", hostile()},
                      {"warning", hostile()},
                      {"result_msg", hostile()},
                      {"decision_note", hostile()},
                      {"payload", payload}};
    const Json listed = {{"status", 1},
                         {"data", {{"rs0", Json::array({row})}, {"rs1", Json::array()}, {"hasMore", false}}}};
    // The prepared reply takes the place of the service's own list, so it must be set before the
    // approvals are opened.
    service.setFault(stageListPath, kovrasim::Fault::raw(200, listed.dump()));
    signIn();
    click(button("approvalsButton"));
    waitFor([this] { return screen()->objectName() == QStringLiteral("approvalsScreen"); }, "the approvals");
    // The screen can be there before its rows have arrived, hence a second wait for the first
    // card.
    waitFor([this] { return !visibleOf<EntryCard>(screen()).isEmpty(); }, "the entry");
    settle();
    EntryCard* card = visibleOf<EntryCard>(screen()).front();
    const QStringList expected = {
        QStringLiteral("%1 · Post · Pending").arg(text()),
        text(),
        QStringLiteral("Tally → Kovra · proposed %1").arg(text()),
        text(),
        text(),
        QStringLiteral("Note: %1").arg(text()),
        QStringLiteral("Account %1  ·  item %1  ·  Dr %1").arg(text()),
        QStringLiteral("Total %1").arg(text()),
    };
    // The whole list is compared in order, so a field left out, shown twice or moved fails here.
    // The loop that follows then checks how each label reads and fits.
    EXPECT_EQ(labelTexts(card), expected);
    for (const QLabel* label : visibleOf<QLabel>(card)) {
        expectReads(label, label->text());
    }

    // The service answers with success as a whole but marks entry 11 as failed. That leads to the
    // "1 of 1 not done" banner with the entry's own message.
    const Json decided = {
        {"status", 1},
        {"data",
         {{"rs0", Json::array({{{"stage_id", 11}, {"stage_status", "Failed"}, {"message", hostile()}}})}}}};
    // The reply is set before approving; it is used once the question is confirmed.
    service.setFault("/account/tally/stage/decide", kovrasim::Fault::raw(200, decided.dump()));
    click(card->findChild<QAbstractButton*>(QStringLiteral("approveButton")));
    QDialog* question = waitForDialog("decisionDialog");
    ASSERT_NE(question, nullptr);
    click(question->findChild<QAbstractButton*>(QStringLiteral("confirmButton")));
    waitFor([this] { return named("approvalsBanner")->isVisible(); }, "the outcome");
    settle();
    expectReads(named("approvalsBanner")->findChild<StatusBanner*>(),
                QStringLiteral("1 of 1 not done. ") + text());
    expectNoMarkupUnder(screen());
}

TEST_P(HostileTextTest, TheWriteBackTableShowsTheOutcomeAsWritten) {
    signIn();
    // The company's number is needed to place an entry in the right books. runTask() waits for the
    // controller's task to finish and hands back its result.
    const std::optional<qint64> companyId =
        testing_support::runTask(controller->companyId(controller->selected().value()));
    ASSERT_TRUE(companyId.has_value());
    // Party and narration both hold the hostile text, yet the table must have a single cell that
    // equals it, the one in column 1.
    service.service().addToTally(*companyId, "Receipt",
                                 {{"partyName", hostile()},
                                  {"moneyName", "Cash"},
                                  {"amount", "10.00"},
                                  {"date", "2026-05-10"},
                                  {"entryId", 99001},
                                  {"narration", hostile()}});
    QDialog* written = openAndWait("pullButton", "writeBackDialog");
    ASSERT_NE(written, nullptr);
    auto* table = written->findChild<QTableWidget*>(QStringLiteral("writeBackTable"));
    ASSERT_NE(table, nullptr);
    const QList<QTableWidgetItem*> names = table->findItems(text(), Qt::MatchExactly);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.front()->column(), 1);
    // A name too long for its column is cut short there and shows whole in its tool tip.
    if (table->fontMetrics().horizontalAdvance(text()) > table->columnWidth(1)) {
        hostile::expectToolTipReads(names.front()->toolTip(), text());
    }
    // The dialog keeps its width of 820 however long the name is, so the column has to cut it.
    EXPECT_EQ(written->width(), 820);
    expectNoMarkupUnder(written);
    closeWith(written, QStringLiteral("Close"));
}

TEST_P(HostileTextTest, TheLinkPreviewShowsTheServiceValuesAsWritten) {
    signIn();
    // One count is text and the others are not sent at all. The summary must show the text as it
    // is, read the missing conflicts as 0 and still give 2 to link.
    const Json counts = {{"candidates", 2}, {"duplicate", hostile()}};
    const Json rows = Json::array({{{"number", hostile()}, {"party", hostile()}}});
    const Json reply = {{"status", 1}, {"data", {{"rs0", Json::array({counts})}, {"rs1", rows}}}};
    service.setFault("/account/tally/link/backfill", kovrasim::Fault::raw(200, reply.dump()).only(1));
    QDialog* preview = openAndWait("linkOldButton", "linkOldDialog");
    ASSERT_NE(preview, nullptr);
    const QString summary =
        QStringLiteral("Entries synced the old way: 2. To link: 2. Duplicates: %1. Conflicts: 0.")
            .arg(text());
    expectReads(labelReading(preview, summary), summary);
    // The row joins number and party with a dot. Both hold the same text, so one argument fills
    // both places.
    const QString row = QStringLiteral("%1  ·  %1").arg(text());
    expectReads(labelReading(preview, row), row);
    // Neither the summary nor the row may push the dialog beyond its width of 620.
    EXPECT_EQ(preview->width(), 620);
    expectNoMarkupUnder(preview);
    closeWith(preview, QStringLiteral("Close"));
}

// Every test above runs once for each text in hostile::all(), and nameOf supplies the suffix that
// tells which text failed. A text added to that list is thereby tried on all these screens.
INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest, hostile::all(), hostile::nameOf);

} // namespace
