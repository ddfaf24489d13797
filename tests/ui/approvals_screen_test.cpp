/*
 * Drives the approvals screen in a window against the simulated service and checks both what is
 * shown and what was sent. The fixture signs in and finds the company id; a test then stages
 * entries on the service, opens the screen, clicks by object name or label, and takes the refresh
 * button coming back on as the end of a load. Faults set on a service path make a reply slow,
 * refused or hand-written. Entries staged while the screen is open need a fresh load to appear.
 */
#include "ui_fixture.h"

#include "ui/account_names.h"
#include "ui/approvals_screen.h"
#include "ui/entry_card.h"
#include "ui/status_banner.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

using namespace ui_testing;

const std::string decidePath = "/account/tally/stage/decide";
// Shown in the dialog that approves, and expected to be absent from the one that rejects.
const QString approvingText =
    QStringLiteral("Approving writes into the firm's books (or Tally) and is recorded "
                   "against your name. A void removes the entry it names. Read the "
                   "warnings first.");

class ApprovalsScreenTest : public UiTest {
protected:
    // The service's id for the selected company; the expected bodies of the list and decide calls
    // carry it.
    qint64 companyId = 0;
    // Closing the screen deletes it, and this pointer then turns null by itself. The tests about
    // going back rely on that.
    QPointer<ApprovalsScreen> approvals;

    void SetUp() override {
        UiTest::SetUp();
        // A fatal failure leaves only the function it happens in, so without this check the set-up
        // would go on after the base had failed.
        if (HasFatalFailure()) {
            return;
        }
        signInAs();
        const std::optional<TallyCompany> company = controller->selected();
        ASSERT_TRUE(company.has_value());
        // The id is found by a task, which is run to its end here because stage and open both need
        // it.
        const std::optional<qint64> id = testing_support::runTask(controller->companyId(*company));
        ASSERT_TRUE(id.has_value());
        companyId = *id;
        settle();
    }

    // Entries made on the service for Tally, one per status, oldest first; answers their stage ids.
    QList<qint64> stage(const QStringList& statuses) {
        QList<qint64> ids;
        for (const QString& status : statuses) {
            // Parties are numbered by the ids gathered so far, from 1. Account 42 has no name on
            // the service, so its line reads "Account 42".
            const Json payload = {{"partyName", "Party " + std::to_string(ids.size() + 1)},
                                  {"lines", Json::array({{{"accountId", 42}, {"amount", "10.00"}}})}};
            ids.append(service.service().addToTally(companyId, "Receipt", payload, status.toStdString()));
        }
        return ids;
    }

    // Pushes the screen as the status screen does and waits for its first page.
    void open() {
        approvals = new ApprovalsScreen(controller->sharedApi(), companyId);
        window->push(approvals);
        waitLoaded();
    }

    [[nodiscard]] QPushButton* named(const QString& name) const {
        return approvals->findChild<QPushButton*>(name);
    }

    void waitLoaded() {
        // The refresh button is off during a load, so its coming back on marks the end. The
        // pointer is tested first because named would otherwise search a screen that has gone.
        waitFor([this] { return approvals && named(QStringLiteral("refreshButton"))->isEnabled(); },
                "the approvals to load");
    }

    [[nodiscard]] QList<EntryCard*> cards() const { return visibleOf<EntryCard>(approvals); }

    [[nodiscard]] QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (const EntryCard* card : cards()) {
            // An entry without an id shows as -1, so it upsets a comparison of ids instead of
            // dropping out of it.
            ids.append(card->entry().id.value_or(-1));
        }
        return ids;
    }

    // Null when no visible card has this id. Callers use the result directly, so the id must be
    // one that the chosen filter shows and that is already loaded.
    [[nodiscard]] EntryCard* cardOf(qint64 id) const {
        for (EntryCard* card : cards()) {
            if (card->entry().id == id) {
                return card;
            }
        }
        return nullptr;
    }

    [[nodiscard]] QString bannerText() const {
        const auto* holder = approvals->findChild<QWidget*>(QStringLiteral("approvalsBanner"));
        const auto* banner = holder->findChild<StatusBanner*>();
        // Checked at every reading, so outcomes and refusals alike are held to the same blue.
        EXPECT_EQ(banner->colour(), theme::primaryBlue);
        // A hidden holder reads as empty text, whatever the banner inside it last said.
        return holder->isVisible() ? banner->text() : QString();
    }

    // This only clicks. The list for the new status comes later, so a test calls waitLoaded before
    // it reads the cards.
    void choose(const QString& filterName) {
        auto* choice = approvals->findChild<QRadioButton*>(filterName);
        ASSERT_NE(choice, nullptr) << filterName.toStdString();
        click(choice);
    }

    // The bodies stand in the order the requests came, so the first load can be told from those
    // after it. clearRequests on the service starts the record afresh.
    [[nodiscard]] std::vector<Json> bodiesTo(const std::string& path) const {
        std::vector<Json> bodies;
        for (const kovrasim::RecordedRequest& request : service.requestsTo(path)) {
            bodies.push_back(request.json());
        }
        return bodies;
    }

    // A dialog of another name also gives null, so it cannot be taken for the question about a
    // decision.
    [[nodiscard]] QWidget* dialog() const {
        QWidget* shown = openDialog();
        return shown && shown->objectName() == QStringLiteral("decisionDialog") ? shown : nullptr;
    }

    // Answers the open dialog with its filled button, after typing the reason when one is given.
    void confirm(const std::optional<QString>& reason = std::nullopt) {
        QWidget* open = dialog();
        ASSERT_NE(open, nullptr);
        if (reason) {
            auto* field = open->findChild<QLineEdit*>(QStringLiteral("reasonField"));
            ASSERT_NE(field, nullptr);
            typeInto(field, *reason);
        }
        // A decision ends with a fresh load.
        const std::size_t lists = service.requestsTo(stageListPath).size();
        click(open->findChild<QPushButton*>(QStringLiteral("confirmButton")));
        // The count was taken before the click, so a list fetched earlier cannot pass for the new
        // one. waitLoaded alone might return at once, before the reload has begun.
        waitFor([&] { return service.requestsTo(stageListPath).size() > lists; },
                "the list after the decision");
        waitLoaded();
    }

    // Reads what the service holds, not what the screen shows, so a test can tell whether a
    // decision really took effect. Null when there is no such entry.
    [[nodiscard]] Json held(qint64 stageId) {
        const Json state = service.service().dump();
        for (const Json& entry : state["staged"]) {
            if (entry["stage_id"] == stageId) {
                return entry;
            }
        }
        return nullptr;
    }
};

TEST_F(ApprovalsScreenTest, ShowsTheWaitingEntriesAndTheCountsOfEveryStatus) {
    const QList<qint64> ids = stage({"Pending", "Applied", "Pending", "Failed"});
    open();
    // The screen opens on Pending, so of the four entries the first and third are shown, oldest
    // first.
    EXPECT_EQ(shownIds(), (QList<qint64>{ids[0], ids[2]}));
    // The labels count entries that are not on show, Failed and Applied among them, so the counts
    // cannot come from the cards.
    const std::pair<QString, QString> labels[] = {
        {QStringLiteral("filterPending"), QStringLiteral("Waiting (2)")},
        {QStringLiteral("filterFailed"), QStringLiteral("Failed (1)")},
        {QStringLiteral("filterApplied"), QStringLiteral("Done (1)")},
        {QStringLiteral("filterRejected"), QStringLiteral("Rejected (0)")},
        {QStringLiteral("filterAll"), QStringLiteral("All")},
    };
    for (const auto& [name, label] : labels) {
        EXPECT_EQ(approvals->findChild<QRadioButton*>(name)->text(), label) << name.toStdString();
    }
    EXPECT_TRUE(approvals->findChild<QRadioButton*>(QStringLiteral("filterPending"))->isChecked());
    EXPECT_TRUE(showsText(approvals, QStringLiteral("Approvals")));
    EXPECT_EQ(named(QStringLiteral("refreshButton"))->toolTip(), QStringLiteral("Refresh"));
    // Opening costs one list call, with the status and no cursor.
    EXPECT_EQ(bodiesTo(stageListPath),
              std::vector<Json>{Json({{"companyId", companyId}, {"status", "Pending"}})});
}

TEST_F(ApprovalsScreenTest, ShowMoreAppendsTheNextPageThroughTheCursor) {
    QStringList statuses;
    // One Applied entry among 64 leaves 63 Pending. It sits inside the first page, so that page
    // must reach fifty by counting Pending entries alone; the second then brings the other 13.
    for (int index = 0; index < 64; ++index) {
        statuses.append(index == 10 ? QStringLiteral("Applied") : QStringLiteral("Pending"));
    }
    QList<qint64> ids = stage(statuses);
    // What is left is the list of Pending ids in the order the screen should show them.
    ids.removeAt(10);
    open();
    // The service pages out fifty at a time.
    EXPECT_EQ(shownIds(), ids.mid(0, 50));
    EXPECT_EQ(approvals->findChild<QRadioButton*>(QStringLiteral("filterPending"))->text(),
              QStringLiteral("Waiting (63)"));
    // These pointers turn null when a card is deleted, which shows whether the second page rebuilt
    // the first.
    QList<QPointer<EntryCard>> firstPage;
    for (EntryCard* card : cards()) {
        firstPage.append(card);
    }
    click(buttonLabelled(approvals, QStringLiteral("Show more")));
    waitLoaded();
    EXPECT_EQ(shownIds(), ids);
    // The 13 further entries complete the list, so there is no next page to offer.
    EXPECT_EQ(buttonLabelled(approvals, QStringLiteral("Show more")), nullptr);
    const std::vector<Json> sent = bodiesTo(stageListPath);
    ASSERT_EQ(sent.size(), 2u);
    // The cursor is the id of the last card already shown: ids[49], the fiftieth.
    EXPECT_EQ(sent[1], Json({{"companyId", companyId}, {"status", "Pending"}, {"cursor", ids[49]}}));
    // The first page's cards stay as they were.
    for (const QPointer<EntryCard>& card : firstPage) {
        EXPECT_FALSE(card.isNull());
    }
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Tick all (63)")), nullptr);
}

TEST_F(ApprovalsScreenTest, TickAllTurnsIntoClearAndOffersTheGroupDecisions) {
    stage({"Pending", "Pending", "Pending", "Applied"});
    open();
    // With nothing ticked, the group decisions are not on offer at all. The Applied entry is
    // filtered out, hence 3 in the next label and not 4.
    EXPECT_EQ(buttonLabelled(approvals, QStringLiteral("Reject ticked")), nullptr);
    click(buttonLabelled(approvals, QStringLiteral("Tick all (3)")));
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Clear")), nullptr);
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Approve 3 ticked")), nullptr);
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Reject ticked")), nullptr);
    for (EntryCard* card : cards()) {
        EXPECT_TRUE(card->findChild<QCheckBox*>()->isChecked());
    }
    // Clearing takes back the ticks and the group decisions together, and the same button offers
    // Tick all again.
    click(buttonLabelled(approvals, QStringLiteral("Clear")));
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Tick all (3)")), nullptr);
    EXPECT_EQ(buttonLabelled(approvals, QStringLiteral("Approve 3 ticked")), nullptr);
    for (EntryCard* card : cards()) {
        EXPECT_FALSE(card->findChild<QCheckBox*>()->isChecked());
    }
}

TEST_F(ApprovalsScreenTest, TickingOneBoxKeepsEveryCardAndCountsIt) {
    const QList<qint64> ids = stage({"Pending", "Pending", "Pending"});
    open();
    QList<QPointer<EntryCard>> before;
    for (EntryCard* card : cards()) {
        before.append(card);
    }
    // One tick of three is not all of them, so the button below must still say Tick all and not
    // Clear.
    cardOf(ids[1])->findChild<QCheckBox*>()->click();
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Approve 1 ticked")), nullptr);
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Tick all (3)")), nullptr);
    // Carries out deletions that were put off with deleteLater. Without it, a card about to be
    // replaced would still look alive below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (qsizetype index = 0; index < before.size(); ++index) {
        ASSERT_FALSE(before[index].isNull());
        // The same widgets must stand in the same places: a tick changes the bar, not the list.
        EXPECT_EQ(before[index], cards()[index]);
    }
    cardOf(ids[1])->findChild<QCheckBox*>()->click();
    EXPECT_EQ(buttonLabelled(approvals, QStringLiteral("Approve 1 ticked")), nullptr);
}

TEST_F(ApprovalsScreenTest, ApprovesTheTickedInTheOrderTickedAndRejectsOneWithATrimmedReason) {
    const QList<qint64> ids = stage({"Pending", "Pending", "Pending", "Pending"});
    open();
    // The third is ticked before the first, against the order of the list, so the request must
    // carry ids[2] and then ids[0].
    cardOf(ids[2])->findChild<QCheckBox*>()->click();
    cardOf(ids[0])->findChild<QCheckBox*>()->click();
    click(buttonLabelled(approvals, QStringLiteral("Approve 2 ticked")));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Approve 2 entries?"));
    EXPECT_TRUE(showsText(dialog(), QStringLiteral("Approve 2 entries?")));
    EXPECT_TRUE(showsText(dialog(), approvingText));
    EXPECT_NE(buttonLabelled(dialog(), QStringLiteral("Cancel")), nullptr);
    EXPECT_NE(buttonLabelled(dialog(), QStringLiteral("Approve")), nullptr);
    confirm();
    EXPECT_EQ(bodiesTo(decidePath),
              std::vector<Json>{
                  Json({{"companyId", companyId}, {"ids", {ids[2], ids[0]}}, {"decision", "approve"}})});
    EXPECT_EQ(bannerText(), QStringLiteral("2 approved."));
    // Approved entries leave the Pending list, so two of the four remain and the label below
    // counts down to them.
    EXPECT_EQ(shownIds(), (QList<qint64>{ids[1], ids[3]}));
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Tick all (2)")), nullptr);
    // Approved and not Applied: the entry still has to be written into Tally.
    EXPECT_EQ(held(ids[0])["stage_status"], "Approved");

    // Empties the record, so that the bodies read below hold the rejection alone.
    service.clearRequests();
    click(cardOf(ids[1])->findChild<QPushButton*>(QStringLiteral("rejectButton")));
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Reject this entry?"));
    // The warning about writing into the books belongs to approving. A rejection asks for an
    // optional reason instead, and the field starts empty.
    EXPECT_FALSE(showsText(dialog(), approvingText));
    EXPECT_TRUE(showsText(dialog(), QStringLiteral("Reason (optional)")));
    EXPECT_TRUE(dialog()->findChild<QLineEdit*>(QStringLiteral("reasonField"))->text().isEmpty());
    confirm(QStringLiteral("  wrong party  "));
    // The spaces around the reason are trimmed before it is sent, so the note is the same in the
    // request and on the service.
    EXPECT_EQ(
        bodiesTo(decidePath),
        std::vector<Json>{Json(
            {{"companyId", companyId}, {"ids", {ids[1]}}, {"decision", "reject"}, {"note", "wrong party"}})});
    EXPECT_EQ(held(ids[1])["decision_note"], "wrong party");
    EXPECT_EQ(bannerText(), QStringLiteral("1 rejected."));
    EXPECT_EQ(shownIds(), QList<qint64>{ids[3]});
}

TEST_F(ApprovalsScreenTest, ABlankReasonSendsNoNote) {
    const QList<qint64> ids = stage({"Pending", "Pending"});
    open();
    // One reason is empty and one is three spaces. Both trim to nothing, and the note key is then
    // left out of the body, not sent as an empty text.
    const QString reasons[] = {QString(), QStringLiteral("   ")};
    for (qsizetype index = 0; index < 2; ++index) {
        // Each round looks for exactly one decide call, so the call of the round before must be
        // gone.
        service.clearRequests();
        click(cardOf(ids[index])->findChild<QPushButton*>(QStringLiteral("rejectButton")));
        confirm(reasons[index]);
        EXPECT_EQ(bodiesTo(decidePath),
                  std::vector<Json>{
                      Json({{"companyId", companyId}, {"ids", {ids[index]}}, {"decision", "reject"}})})
            << index;
        EXPECT_EQ(held(ids[index])["stage_status"], "Rejected");
    }
}

TEST_F(ApprovalsScreenTest, TheBannerTellsWhatTheServiceDidNotDo) {
    struct Case {
        const char* name;
        // Positions within the four entries of the round, not stage ids.
        QList<int> failing;
        QString expected;
    };
    const Case cases[] = {
        {"one of four", {1}, QStringLiteral("1 of 4 not done. Books are closed for April")},
        {"the same message once", {0, 3}, QStringLiteral("2 of 4 not done. Books are closed for April")},
        {"none", {}, QStringLiteral("4 approved.")},
    };
    open();
    // Failed entries of earlier rounds stay on the service, so the Failed list grows: 1 after the
    // first round, 3 after the second, and still 3 after the last, which adds none.
    qsizetype failedSoFar = 0;
    for (const Case& each : cases) {
        const QList<qint64> ids = stage({"Pending", "Pending", "Pending", "Pending"});
        for (const int index : each.failing) {
            // Tells the service to fail this entry when it is decided; the others of the round go
            // through.
            service.service().scriptDecision(ids[index], {"Failed", "Books are closed for April"});
        }
        // The entries were made after the screen had loaded, so it must read the list again to
        // show them.
        click(named(QStringLiteral("refreshButton")));
        waitLoaded();
        click(buttonLabelled(approvals, QStringLiteral("Tick all (4)")));
        click(buttonLabelled(approvals, QStringLiteral("Approve 4 ticked")));
        EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Approve 4 entries?")) << each.name;
        confirm();
        EXPECT_EQ(bannerText(), each.expected) << each.name;
        // A failed entry no longer waits; it is listed with the other failed ones, to be approved again.
        EXPECT_EQ(cards().size(), 0) << each.name;
        choose(QStringLiteral("filterFailed"));
        waitLoaded();
        EXPECT_TRUE(bannerText().isEmpty()) << each.name;
        failedSoFar += each.failing.size();
        EXPECT_EQ(cards().size(), failedSoFar) << each.name;
        // Back to Pending for the next round. That list is empty now, so "Tick all (4)" will count
        // the new entries and no old ones.
        choose(QStringLiteral("filterPending"));
        waitLoaded();
    }
}

TEST_F(ApprovalsScreenTest, ARefusedDecisionShowsTheServiceMessageAndReloads) {
    const QList<qint64> ids = stage({"Pending"});
    open();
    // The refusal is set on the decide path alone, so the list call that follows still succeeds.
    service.setFault(decidePath, kovrasim::Fault::refuse("Only an Owner or a Partner can decide entries"));
    click(cardOf(ids[0])->findChild<QPushButton*>(QStringLiteral("approveButton")));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("Approve this entry?"));
    confirm();
    EXPECT_EQ(bannerText(), QStringLiteral("Only an Owner or a Partner can decide entries"));
    // One list call from opening and one after the refusal. The entry is still there because
    // nothing was decided.
    EXPECT_EQ(bodiesTo(stageListPath).size(), 2u);
    EXPECT_EQ(shownIds(), QList<qint64>{ids[0]});
}

TEST_F(ApprovalsScreenTest, CancellingOrClosingTheDialogDecidesNothing) {
    const QList<qint64> ids = stage({"Pending"});
    open();
    auto* approve = cardOf(ids[0])->findChild<QPushButton*>(QStringLiteral("approveButton"));
    // Three ways out are tried in turn: the Cancel button, the Escape key and closing the dialog.
    // None of them may count as a confirmation.
    click(approve);
    click(buttonLabelled(dialog(), QStringLiteral("Cancel")));
    EXPECT_EQ(dialog(), nullptr);
    click(approve);
    ASSERT_NE(dialog(), nullptr);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_EQ(dialog(), nullptr);
    click(cardOf(ids[0])->findChild<QPushButton*>(QStringLiteral("rejectButton")));
    ASSERT_NE(dialog(), nullptr);
    dialog()->close();
    EXPECT_EQ(dialog(), nullptr);
    // Gives a request that should not exist time to reach the service before its absence is
    // checked.
    QTest::qWait(100);
    EXPECT_TRUE(service.requestsTo(decidePath).empty());
    EXPECT_EQ(held(ids[0])["stage_status"], "Pending");
    EXPECT_TRUE(bannerText().isEmpty());
}

TEST_F(ApprovalsScreenTest, AFailedEntryIsApprovedAgainAndADoneOneOffersNothing) {
    const QList<qint64> ids = stage({"Failed", "Applied", "Pending"});
    open();
    choose(QStringLiteral("filterAll"));
    waitLoaded();
    ASSERT_EQ(shownIds(), ids);
    // All is asked for by leaving the status key out, not by sending an empty or special status.
    EXPECT_EQ(bodiesTo(stageListPath).back(), Json({{"companyId", companyId}}));
    struct Case {
        QStringList buttons;
        bool tick;
    };
    // In the order of the staged entries: Failed, Applied, Pending. The Applied one has neither a
    // button nor a box.
    const Case cases[] = {
        {{QStringLiteral("Approve again")}, true},
        {{}, false},
        {{QStringLiteral("Approve"), QStringLiteral("Reject")}, true},
    };
    for (qsizetype index = 0; index < ids.size(); ++index) {
        EntryCard* card = cardOf(ids[index]);
        QStringList buttons;
        for (const QPushButton* button : visibleOf<QPushButton>(card)) {
            buttons.append(button->text());
        }
        EXPECT_EQ(buttons, cases[index].buttons) << index;
        EXPECT_EQ(!visibleOf<QCheckBox>(card).isEmpty(), cases[index].tick) << index;
    }
    // Three cards are shown, but the Applied one cannot be ticked and is not counted.
    EXPECT_NE(buttonLabelled(approvals, QStringLiteral("Tick all (2)")), nullptr);
    EXPECT_TRUE(showsText(cardOf(ids[0]), QStringLiteral("Receipt · Post · Failed")));
    EXPECT_TRUE(showsText(cardOf(ids[1]), QStringLiteral("Receipt · Post · Applied")));
}

TEST_F(ApprovalsScreenTest, EmptyListsSayWhetherAnythingWaits) {
    stage({"Applied"});
    open();
    // The company has an entry, but no Pending one. The wording depends on the filter: Pending
    // speaks of approval, Rejected merely says that nothing is here.
    EXPECT_TRUE(showsText(approvals, QStringLiteral("Nothing is waiting for approval.")));
    EXPECT_EQ(buttonLabelled(approvals, QStringLiteral("Show more")), nullptr);
    choose(QStringLiteral("filterRejected"));
    waitLoaded();
    EXPECT_TRUE(showsText(approvals, QStringLiteral("Nothing here.")));
    // The earlier message must be replaced, not joined by the second one.
    EXPECT_FALSE(showsText(approvals, QStringLiteral("Nothing is waiting for approval.")));
    choose(QStringLiteral("filterApplied"));
    waitLoaded();
    EXPECT_FALSE(showsText(approvals, QStringLiteral("Nothing here.")));
    EXPECT_EQ(cards().size(), 1);
}

TEST_F(ApprovalsScreenTest, AFailedListCallShowsTheServiceMessage) {
    stage({"Pending"});
    service.setFault(stageListPath, kovrasim::Fault::refuse("The company is being rebuilt"));
    open();
    EXPECT_EQ(bannerText(), QStringLiteral("The company is being rebuilt"));
    // One entry waits on the service, yet no card can be shown and the text for an empty list
    // appears. The banner is what tells this from a list that really is empty.
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_TRUE(showsText(approvals, QStringLiteral("Nothing is waiting for approval.")));
    // Choosing a status clears the message before the next answer.
    service.clearFaults();
    choose(QStringLiteral("filterAll"));
    waitLoaded();
    EXPECT_TRUE(bannerText().isEmpty());
    EXPECT_EQ(cards().size(), 1);
}

TEST_F(ApprovalsScreenTest, SwitchingTheFilterWhileAPageLoadsDropsTheLateReply) {
    const QList<qint64> ids = stage({"Pending", "Applied"});
    // The delay hits the first list call alone, so the call for Applied, sent later, is answered
    // before it.
    service.setFault(stageListPath, kovrasim::Fault::slow(1500ms).only(1));
    // Pushed by hand, because open would wait for the load to end and the test needs the screen
    // while it is still loading.
    approvals = new ApprovalsScreen(controller->sharedApi(), companyId);
    window->push(approvals);
    EXPECT_FALSE(named(QStringLiteral("refreshButton"))->isEnabled());
    EXPECT_TRUE(approvals->findChild<QProgressBar*>(QStringLiteral("loadingIndicator"))->isVisible());
    choose(QStringLiteral("filterApplied"));
    waitLoaded();
    EXPECT_EQ(shownIds(), QList<qint64>{ids[1]});
    // The first reply comes after the second and is dropped.
    waitFor([this] { return service.requestsTo(stageListPath).size() == 2; }, "both lists");
    // The wait is longer than the 1500 ms delay, so the first reply has had time to come in. If it
    // were taken, ids[0] would replace the card on show.
    QTest::qWait(2000);
    EXPECT_EQ(shownIds(), QList<qint64>{ids[1]});
    EXPECT_TRUE(approvals->findChild<QRadioButton*>(QStringLiteral("filterApplied"))->isChecked());
    // Dropping the late reply must not put the screen back into its loading state.
    EXPECT_TRUE(named(QStringLiteral("refreshButton"))->isEnabled());
}

TEST_F(ApprovalsScreenTest, WhileLoadingTheDecisionsWaitAndTheTicksStay) {
    const QList<qint64> ids = stage({"Pending", "Pending"});
    open();
    cardOf(ids[0])->findChild<QCheckBox*>()->click();
    // Set after open, so that the refresh is the call that is slowed and the old cards can be
    // looked at meanwhile.
    service.setFault(stageListPath, kovrasim::Fault::slow(800ms).only(1));
    click(named(QStringLiteral("refreshButton")));
    EXPECT_FALSE(named(QStringLiteral("refreshButton"))->isEnabled());
    for (EntryCard* card : cards()) {
        // The old cards stay in view during the refresh. Deciding from them is held back until the
        // new list is there, while ticking remains possible.
        EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("approveButton"))->isEnabled());
        EXPECT_TRUE(card->findChild<QCheckBox*>()->isEnabled());
    }
    waitLoaded();
    // A fresh load forgets the ticks.
    EXPECT_EQ(buttonLabelled(approvals, QStringLiteral("Approve 1 ticked")), nullptr);
    for (EntryCard* card : cards()) {
        EXPECT_TRUE(card->findChild<QPushButton*>(QStringLiteral("approveButton"))->isEnabled());
    }
}

TEST_F(ApprovalsScreenTest, NoDecisionStartsWhileOneIsUnderWayWhateverTheListDoes) {
    const QList<qint64> ids = stage({"Pending", "Pending", "Applied"});
    open();
    cardOf(ids[1])->findChild<QCheckBox*>()->click();
    // Holds the decision open long enough for a whole list load to start and end in between.
    service.setFault(decidePath, kovrasim::Fault::slow(1500ms).only(1));
    click(cardOf(ids[0])->findChild<QPushButton*>(QStringLiteral("approveButton")));
    // Clicked directly and not through confirm, which would wait until the decision was over.
    click(dialog()->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    waitFor([this] { return service.requestsTo(decidePath).size() == 1; }, "the decision to go out");
    // Another status is chosen and comes back while the decision is still on its way.
    choose(QStringLiteral("filterAll"));
    waitLoaded();
    // Guards the timing: had the decision already ended, enabled buttons below would be right and
    // the checks would mean nothing.
    ASSERT_TRUE(service.requestsTo(decidePath).size() == 1 && bannerText().isEmpty()) << "still deciding";
    // Gathers the buttons anew at each call, because a reload may replace the cards and a kept
    // list would then point at deleted buttons.
    const auto deciders = [this] {
        QList<QPushButton*> buttons;
        for (EntryCard* card : cards()) {
            buttons += visibleOf<QPushButton>(card);
        }
        buttons += visibleOf<QPushButton>(approvals->findChild<QWidget*>(QStringLiteral("tickBar")));
        // Tick all decides nothing, so it is not among the buttons that must wait.
        buttons.removeIf(
            [](QPushButton* button) { return button->objectName() == QLatin1String("tickAllButton"); });
        return buttons;
    };
    // Without this, an empty list would let the loop below pass with nothing checked.
    ASSERT_FALSE(deciders().isEmpty());
    for (QPushButton* button : deciders()) {
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    // The list has loaded and refresh is on again, yet the indicator stays, because the decision
    // is still under way.
    EXPECT_TRUE(approvals->findChild<QProgressBar*>(QStringLiteral("loadingIndicator"))->isVisible());
    // A click on a disabled button has no effect, so no dialog may open.
    click(cardOf(ids[1])->findChild<QPushButton*>(QStringLiteral("approveButton")));
    EXPECT_EQ(dialog(), nullptr) << "a second decision cannot be asked for";

    waitFor([this] { return !bannerText().isEmpty(); }, "the decision's outcome");
    waitLoaded();
    EXPECT_EQ(bannerText(), QStringLiteral("1 approved."));
    // Still the one call from the beginning: the click in between sent nothing.
    EXPECT_EQ(service.requestsTo(decidePath).size(), 1u);
    for (QPushButton* button : deciders()) {
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    }
}

TEST_F(ApprovalsScreenTest, TheGroupDecisionsStayInViewAsTheListScrolls) {
    QStringList statuses;
    // Thirty entries fit into one page of the service, so a single load brings them all, and
    // together their cards are taller than the window.
    for (int index = 0; index < 30; ++index) {
        statuses.append(QStringLiteral("Pending"));
    }
    stage(statuses);
    open();
    click(buttonLabelled(approvals, QStringLiteral("Tick all (30)")));
    auto* page = approvals->findChild<QScrollArea*>(QStringLiteral("pageScroll"));
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0) << "the list is longer than the window";
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    // Lets pending layout and scroll events run before positions are read.
    QCoreApplication::processEvents();
    for (const char* name : {"approveTickedButton", "rejectTickedButton", "filterPending"}) {
        auto* control = approvals->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        // Three checks follow from each other: the control lies outside the scrolled area, its
        // rectangle is within the window, and some of it can actually be seen.
        EXPECT_FALSE(page->isAncestorOf(control)) << name << " scrolls with the list";
        // Turned into the window's coordinates, since a widget's own position is relative to its
        // parent.
        const QRect onScreen(control->mapTo(window.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(window->rect().contains(onScreen)) << name;
        // A control can lie within the window and still be hidden or covered; its visible region
        // is then empty.
        EXPECT_FALSE(control->visibleRegion().isEmpty()) << name;
    }
}

// A row written by hand, answered by the service as the only entry of the list.
void serveRows(kovrasim::Server& service, const Json& rows) {
    // The rows go into rs0, and hasMore is false so that the screen offers no further page.
    const Json envelope = {{"status", 1},
                           {"data", {{"rs0", rows}, {"rs1", Json::array()}, {"hasMore", false}}}};
    service.setFault(stageListPath, kovrasim::Fault::raw(200, envelope.dump()));
}

TEST_F(ApprovalsScreenTest, ACardShowsWhatTheEntryIsAndItsLines) {
    // An id that really has a name is taken from the service, so the expected text does not depend
    // on a fixed account number.
    const QMap<qint64, QString> names = testing_support::runTask(controller->sharedApi()->accountNames());
    ASSERT_FALSE(names.isEmpty());
    const qint64 known = names.firstKey();
    // Three kinds of line: a debit on a named account, a description without an amount, which ends
    // in a dash, and a credit on an account without a name.
    const Json payload = {{"lines", Json::array({{{"accountId", known}, {"debit", "1500.00"}},
                                                 {{"accountId", 42}, {"description", {{"item", "Rice"}}}},
                                                 {{"accountId", 42}, {"credit", "1500.00"}}})},
                          {"total", "1500.00"}};
    // The payload is a text holding JSON, not a nested object, hence the dump. The second row's
    // text cannot be parsed, and its card must still appear.
    const Json rows = Json::array({{{"stage_id", 11},
                                    {"stage_status", "Pending"},
                                    {"kind", "Journal"},
                                    {"action", "void"},
                                    {"direction", "from_tally"},
                                    {"summary", "Journal 17 of 01 Apr"},
                                    {"proposed_at", "2024-04-01"},
                                    {"warning", "Changed in Tally after it was first proposed"},
                                    {"result_msg", "Tried once"},
                                    {"decision_note", "check the party"},
                                    {"payload", payload.dump()}},
                                   {{"stage_id", 12},
                                    {"stage_status", "Applied"},
                                    {"kind", "Client"},
                                    {"action", "contact"},
                                    {"direction", "to_tally"},
                                    {"payload", "{not json"}}});
    serveRows(service, rows);
    open();
    ASSERT_EQ(cards().size(), 2);
    EntryCard* first = cards()[0];
    const QString amountLine = names.first() + QStringLiteral("  ·  Dr 1,500.00");
    // The names come by a separate call and may arrive after the cards, so the line is awaited
    // before the texts are compared.
    waitFor([&] { return showsText(first, amountLine); }, "the account name");
    const QStringList expected = {
        QStringLiteral("Journal · Void · Pending"),
        QStringLiteral("Journal 17 of 01 Apr"),
        QStringLiteral("Tally → Kovra · proposed 2024-04-01"),
        QStringLiteral("Changed in Tally after it was first proposed"),
        QStringLiteral("Tried once"),
        QStringLiteral("Note: check the party"),
        amountLine,
        QStringLiteral("Account 42  ·  item Rice  ·  -"),
        QStringLiteral("Account 42  ·  Cr 1,500.00"),
        QStringLiteral("Total 1,500.00"),
    };
    // The whole list is compared, which fixes the order of the texts and shows that there are no
    // others.
    EXPECT_EQ(labelTexts(first), expected);
    // value(0) gives null for an empty list, so a missing banner fails the assertion below instead
    // of reading past the end.
    const auto* warning = visibleOf<StatusBanner>(first).value(0);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->colour(), theme::warningAmber);
    // Without summary, warning, result or note, two texts remain. The broken payload adds no lines
    // and no total, and the missing time shows as a dash.
    EXPECT_EQ(labelTexts(cards()[1]), (QStringList{QStringLiteral("Client · Contact details · Applied"),
                                                   QStringLiteral("Kovra → Tally · proposed -")}));
}

TEST_F(ApprovalsScreenTest, AccountNamesComeFromTheCatalogsAndEveryAccountGroup) {
    // Calls the reader itself, so a name missing here is a matter of reading and not of the
    // screen.
    const QMap<qint64, QString> names = testing_support::runTask(readAccountNames(controller->sharedApi()));
    const QStringList named = names.values();
    // A sales account from the catalogs, a tax ledger, a customer and a bank: every kind an entry names.
    for (const char* name : {"Sales", "Output CGST", "Mehta Enterprises & Co", "HDFC Bank"}) {
        EXPECT_TRUE(named.contains(QString::fromUtf8(name)))
            << name << " in " << named.join(u'|').toStdString();
    }
}

TEST_F(ApprovalsScreenTest, WithoutAccountNamesLinesShowTheAccountNumber) {
    // Both catalogs are refused while the list of entries stays available, so just the names are
    // in trouble.
    service.setFault("/account/sales/transaction/catalog", kovrasim::Fault::refuse("No catalog"));
    service.setFault("/account/purchase/transaction/catalog", kovrasim::Fault::refuse("No catalog"));
    const QList<qint64> ids = stage({"Pending"});
    open();
    waitFor([this] { return service.requestsTo("/account/purchase/transaction/catalog").size() == 1; },
            "the catalogs");
    // The request has been recorded, but its refusal still has to travel back to the screen.
    QTest::qWait(100);
    EXPECT_TRUE(showsText(cardOf(ids[0]), QStringLiteral("Account 42  ·  10.00")));
    // Missing names are not reported as an error: the account number takes their place and the
    // banner stays hidden.
    EXPECT_TRUE(bannerText().isEmpty());
}

TEST_F(ApprovalsScreenTest, BackClosesTheScreen) {
    open();
    // Set up before the click, because a spy records only the signals sent after it was made.
    QSignalSpy closed(approvals.data(), &ApprovalsScreen::closed);
    click(named(QStringLiteral("backButton")));
    EXPECT_EQ(closed.size(), 1);
    // Closing puts the deletion off to the event loop. It is carried out here, and only then does
    // the pointer turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(approvals.isNull());
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
}

TEST_F(ApprovalsScreenTest, RepliesAfterTheScreenHasGoneAreDropped) {
    stage({"Pending"});
    // Keeps the reply away until the screen has been closed and deleted.
    service.setFault(stageListPath, kovrasim::Fault::slow(500ms).only(1));
    // Pushed without waiting, so that the first load is still open when the back button is
    // clicked.
    approvals = new ApprovalsScreen(controller->sharedApi(), companyId);
    window->push(approvals);
    click(named(QStringLiteral("backButton")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(approvals.isNull());
    waitFor([this] { return controller->tasksInFlight() == 0; }, "the controller");
    // Longer than the 500 ms delay, so the late reply comes in while the test still runs. A
    // handler that touched the deleted screen would do so here.
    QTest::qWait(800);
    EXPECT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
}

} // namespace
