// Drives the window through its main states against both simulators and saves a picture of each, for
// people to look at: nothing here checks how a screen looks, only that each state was reached.

#include "download_area.h"
#include "hostile_texts.h"
#include "sample_entries.h"
#include "screenshot.h"
#include "status_screen_helpers.h"
#include "ui_fixture.h"

#include "tally_sim/later_work.h"
#include "ui/approvals_screen.h"
#include "ui/company_card.h"
#include "ui/tray_agent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

namespace {

using namespace ui_testing;

const std::string demoName = "Kovra Demo Traders";

class Screenshots : public UiTest {
protected:
    using UiTest::UiTest;

    void SetUp() override {
        if (screenshotFolder().isEmpty()) {
            GTEST_SKIP() << "QUILLSET_SCREENSHOTS names no folder";
        }
        UiTest::SetUp();
    }

    // The demo books stop short of the last days of December, which are entered between two runs, so
    // that the second run has entries to propose.
    void prepare() override {
        tallysim::LaterWork later;
        tally.simulator().withCompany(demoName, [&later](tallysim::Company& books) {
            later = tallysim::holdBackFrom(books, {2026, 12, 24});
        });
        ASSERT_TRUE(tally.simulator().holdBack(demoName, later));
    }

    void snap(const char* name) {
        QTest::qWait(40);
        saveScreenshot(window.get(), QString::fromLatin1(name));
    }

    template <typename Widget = QWidget>
    [[nodiscard]] Widget* part(const char* name) const {
        auto* found = window->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    [[nodiscard]] QLineEdit* field(const char* name) const { return part<QLineEdit>(name); }

    QDialog* waitForDialog(const char* name) {
        waitFor(
            [name] {
                QWidget* open = openDialog();
                return open && open->objectName() == QLatin1String(name) && open->isVisible();
            },
            name);
        return qobject_cast<QDialog*>(openDialog());
    }

    void closeDialog(const QString& button) {
        QDialog* dialog = qobject_cast<QDialog*>(openDialog());
        ASSERT_NE(dialog, nullptr);
        click(buttonLabelled(dialog, button));
        waitFor([] { return openDialog() == nullptr; }, "the dialog to close");
    }

    // "Tally to Kovra" through its confirmation, to the end of the run.
    void syncThroughTheButton(const char* confirmShot = nullptr) {
        const std::optional<QDateTime> before = controller->lastSyncAt();
        click(part<QAbstractButton>("syncButton"));
        waitForDialog("confirmSyncDialog");
        if (confirmShot) {
            snap(confirmShot);
        }
        closeDialog(QStringLiteral("Tally to Kovra"));
        waitFor([&] { return controller->lastSyncAt() != before && !controller->syncing(); }, "the run");
        settle();
    }
};

TEST_F(Screenshots, SignIn) {
    snap("01-sign-in-empty");

    typeInto(field("usernameField"), QStringLiteral("demo"));
    typeInto(field("passwordField"), QStringLiteral("not the password"));
    click(buttonLabelled(screen(), QStringLiteral("Sign in")));
    waitFor([this] { return controller->message().has_value(); }, "the refusal");
    settle();
    snap("02-sign-in-refused");

    service.setFault("/ca/login", kovrasim::Fault::slow(std::chrono::milliseconds(1500)));
    click(screen()->findChild<QToolButton*>(QStringLiteral("serverToggle")));
    typeInto(field("passwordField"), QStringLiteral("demo"));
    click(buttonLabelled(screen(), QStringLiteral("Sign in")));
    ASSERT_TRUE(controller->busy());
    snap("03-sign-in-busy");
    settle();
}

TEST_F(Screenshots, StatusThroughARunAndItsDialogs) {
    signInAs();
    snap("10-status-before-a-run");

    // Reading Tally slowly makes the run last long enough to be seen.
    tally.simulator().setFaults(tallysim::Faults{.delayMs = 250});
    click(part<QAbstractButton>("syncButton"));
    waitForDialog("confirmSyncDialog");
    snap("11-confirm-tally-to-kovra");
    closeDialog(QStringLiteral("Tally to Kovra"));
    waitFor(
        [this] {
            const std::optional<RunProgress>& progress = controller->runProgress();
            return progress && progress->monthsDone >= 3;
        },
        "the run to reach its fourth month", std::chrono::seconds(60));
    QTest::qWait(300);
    snap("12-status-during-a-run");
    tally.simulator().setFaults(tallysim::Faults{});
    waitFor([this] { return controller->lastSummary().has_value() && !controller->syncing(); }, "the run");
    settle();
    snap("13-status-after-a-successful-run");

    click(part<QAbstractButton>("detailsButton"));
    snap("14-status-with-the-log");
    click(part<QAbstractButton>("detailsButton"));

    click(part<QAbstractButton>("pullButton"));
    waitForDialog("writeBackDialog");
    snap("16-kovra-to-tally-outcomes");
    closeDialog(QStringLiteral("Close"));
    settle();

    click(part<QAbstractButton>("linkOldButton"));
    waitForDialog("linkOldDialog");
    snap("17-link-old-entries");
    closeDialog(QStringLiteral("Close"));
    settle();

    click(part<QAbstractButton>("twoWaySwitch"));
    waitForDialog("twoWayDialog");
    snap("18-switch-two-way-off");
    closeDialog(QStringLiteral("Cancel"));
    settle();

    // The keyboard on the dark button, and the interval's list open.
    part<QWidget>("syncButton")->setFocus(Qt::TabFocusReason);
    snap("21-status-keyboard-on-tally-to-kovra");
    auto* intervals = part<QComboBox>("intervalBox");
    intervals->setFocus(Qt::TabFocusReason);
    intervals->showPopup();
    snap("22-status-interval-list-open");
    intervals->hidePopup();

    // With two-way sync off, "Kovra to Tally" says why before it is pressed, and after.
    ASSERT_FALSE(testing_support::runTask(controller->setTwoWay(false)));
    settle();
    click(part<QAbstractButton>("pullButton"));
    waitFor([this] { return controller->lastWriteStop().has_value() && !controller->syncing(); }, "the stop");
    settle();
    snap("23-kovra-to-tally-stopped");
    ASSERT_FALSE(testing_support::runTask(controller->setTwoWay(true)));
    settle();

    // A run that the service stops halfway, after some groups whose parent Tally does not have.
    addOrphanGroups(tally, demoName, 17);
    // The company is closed in Tally a few requests into the run: a partial run with more problems than
    // the screen lists.
    tally.simulator().setFaults(tallysim::Faults{.closeAfter = 6});
    tally.simulator().enterLater(demoName);
    syncThroughTheButton();
    ASSERT_EQ(controller->lastSummary()->status, RunStatus::partial);
    snap("19-status-after-a-partial-run");
    // Further down: the end of the list, and the report that holds all of it.
    part<QScrollArea>("pageScroll")->ensureWidgetVisible(part("moreProblems"));
    click(part<QAbstractButton>("copyReportButton"));
    snap("15-report-copied-after-a-partial-run");

    // The company is opened in Tally again, and the service refuses to open the run: the run has failed.
    tally.simulator().open(demoName);
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse("Runs are paused for this firm"));
    syncThroughTheButton();
    ASSERT_EQ(controller->lastSummary()->status, RunStatus::failed);
    snap("20-status-after-a-failed-run");
}

TEST_F(Screenshots, Approvals) {
    signInAs();
    syncThroughTheButton();
    // The last days of December are entered in Tally, and the next run proposes them.
    tally.simulator().enterLater(demoName);
    syncThroughTheButton();
    snap("30-status-with-entries-waiting");

    // A receipt made on Kovra, approved and waiting to be written into Tally, settling two bills.
    const qint64 companyId = testing_support::runTask(controller->companyId(*controller->selected())).value();
    service.service().addToTally(companyId, "Receipt", sample_entries::receiptSettlingTwoBills(), "Approved");

    click(part<QAbstractButton>("approvalsButton"));
    waitFor([this] { return screen()->objectName() == QStringLiteral("approvalsScreen"); }, "the approvals");
    waitFor([this] { return !window->findChildren<QWidget*>(QStringLiteral("entryCard")).isEmpty(); },
            "the first page");
    settle();
    // The cards name the accounts once the service has given the names.
    waitFor(
        [this] {
            for (const QLabel* line : window->findChildren<QLabel*>(QStringLiteral("entryFact"))) {
                if (line->text().contains(QStringLiteral("Account 1"))) {
                    return false;
                }
            }
            return true;
        },
        "the account names");
    snap("31-approvals-a-page");
    // Further down, the vouchers proposed from December with their lines.
    const QList<QWidget*> cards = window->findChildren<QWidget*>(QStringLiteral("entryCard"));
    screen()->findChild<QScrollArea*>()->ensureWidgetVisible(cards.last(), 0, 0);
    snap("31-approvals-vouchers-with-their-lines");
    screen()->findChild<QScrollArea*>()->ensureWidgetVisible(cards.first());

    const QList<QCheckBox*> ticks = visibleOf<QCheckBox>(screen());
    ASSERT_GE(ticks.size(), 3);
    for (int index = 0; index < 3; ++index) {
        ticks[index]->click();
    }
    snap("32-approvals-some-ticked");

    // Scrolled down, the group decisions stay in view above the list.
    screen()->findChild<QScrollArea*>()->ensureWidgetVisible(cards.last(), 0, 0);
    snap("32-approvals-some-ticked-scrolled-down");
    screen()->findChild<QScrollArea*>()->ensureWidgetVisible(cards.first());

    click(part<QAbstractButton>("approveTickedButton"));
    waitForDialog("decisionDialog");
    snap("33-approve-ticked-dialog");
    // The service takes its time: every deciding button waits for its answer.
    service.setFault("/account/tally/stage/decide",
                     kovrasim::Fault::slow(std::chrono::milliseconds(800)).only(1));
    closeDialog(QStringLiteral("Approve"));
    snap("33-approvals-while-deciding");
    waitFor([this] { return part("approvalsBanner")->isVisible(); }, "the outcome");
    QTest::qWait(300);
    snap("34-approvals-after-a-decision");

    click(part<QAbstractButton>("filterApproved"));
    waitFor([this] { return part<QWidget>("refreshButton")->isEnabled(); }, "the approved entries");
    QTest::qWait(100);
    snap("34-approvals-the-approved-waiting-to-be-written");
    click(part<QAbstractButton>("filterPending"));
    waitFor([this] { return part<QWidget>("refreshButton")->isEnabled(); }, "the waiting entries");

    const QList<QAbstractButton*> rejects = visibleOf<QAbstractButton>(screen());
    QAbstractButton* reject = nullptr;
    for (QAbstractButton* candidate : rejects) {
        if (candidate->objectName() == QLatin1String("rejectButton")) {
            reject = candidate;
            break;
        }
    }
    ASSERT_NE(reject, nullptr);
    click(reject);
    QDialog* dialog = waitForDialog("decisionDialog");
    typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("reasonField")), QStringLiteral("Wrong party"));
    snap("35-reject-dialog");
    closeDialog(QStringLiteral("Cancel"));

    click(part<QAbstractButton>("backButton"));
    waitFor([this] { return screen()->objectName() == QStringLiteral("statusScreen"); }, "the status screen");
    settle();
}

TEST_F(Screenshots, UpdateOffered) {
    testing_support::DownloadArea area;
    ASSERT_TRUE(area.server.valid());
    controller->setUpdateSource(area.source());
    controller->setInstallOptions(area.installOptions());
    signInAs();
    waitFor([this] { return part("updateCard")->isVisible(); }, "the offer");
    snap("40-status-with-an-update");
}

// The choices of ON THIS PC, as Windows offers them, and the icon's menu and mark in the notification area,
// each drawn on its own: the platform draws the notification area and its notifications itself.
TEST_F(Screenshots, TheNotificationArea) {
    TrayAgent tray(*window,
                   TrayAgent::Options{.trayAvailable = true, .show = [](const background::Notice&) {}});
    controller->setSignInStart([](bool) { return std::optional<QString>(); });
    signInAs();
    syncThroughTheButton();
    QWidget* card = part("backgroundCard");
    window->findChild<QScrollArea*>()->ensureWidgetVisible(card);
    snap("70-status-on-this-pc");
    tray.menu()->popup(window->mapToGlobal(QPoint(900, 300)));
    QTest::qWait(40);
    const QString folder = QDir(screenshotFolder()).filePath(QStringLiteral("%1.png"));
    ASSERT_TRUE(tray.menu()->grab().save(folder.arg(QStringLiteral("71-tray-menu"))));
    tray.menu()->hide();
    ASSERT_TRUE(tray.marked()) << "entries wait for approval";
    ASSERT_TRUE(tray.currentIcon().pixmap(64, 64).save(folder.arg(QStringLiteral("72-tray-icon-marked"))));
}

// The screens in a small window, as on a small laptop or at a large scale.
TEST_F(Screenshots, SmallWindow) {
    window->resize(560, 420);
    snap("60-small-sign-in");
    signInAs();
    snap("61-small-status");
    syncThroughTheButton();
    part<QScrollArea>("pageScroll")->ensureWidgetVisible(part("lastRun"));
    snap("62-small-status-after-a-run");
    click(part<QAbstractButton>("approvalsButton"));
    waitFor([this] { return !window->findChildren<QWidget*>(QStringLiteral("entryCard")).isEmpty(); },
            "the first page");
    settle();
    QTest::qWait(200);
    snap("63-small-approvals");
    click(part<QAbstractButton>("backButton"));
    waitFor([this] { return screen()->objectName() == QStringLiteral("statusScreen"); }, "the status screen");
    settle();
}

// Two companies of the firm in Tally: the keyboard on the one that is not chosen.
class TwoCompanies : public Screenshots {
protected:
    void prepare() override {
        Screenshots::prepare();
        tally.simulator().addCompany(
            status_testing::openCompany("Kovra Demo Traders (2025-26)", "guid-demo-2025", 2025));
    }
};

TEST_F(TwoCompanies, TheKeyboardOnACompany) {
    signInAs();
    for (CompanyCard* card : window->findChildren<CompanyCard*>()) {
        if (!card->isChosen()) {
            card->radio()->setFocus(Qt::TabFocusReason);
        }
    }
    snap("43-status-keyboard-on-a-company");
}

TEST_F(Screenshots, CompanyOfAnotherFirm) {
    signInAs(QStringLiteral("khanna"), QStringLiteral("khanna"));
    snap("41-status-company-of-another-firm");
}

TEST_F(Screenshots, StaffSeeOnlyTheSentence) {
    signInAs(QStringLiteral("staff"), QStringLiteral("staff"));
    snap("42-status-staff-user");
}

// A firm, its Owner and its Tally company named with markup or with a very long word, and the same text in
// the update's notes, a run's failure and an entry waiting for approval: every piece shows it as written.
class OutsideText : public Screenshots, public testing::WithParamInterface<hostile::Text> {
protected:
    OutsideText()
        : Screenshots(hostile::seedNaming(GetParam().text)) {}

    void prepare() override {
        const std::string name = GetParam().text.toStdString();
        tally.simulator().addCompany(status_testing::openCompany(name, "guid-outside-text", 2026));
        ASSERT_TRUE(tally.simulator().activate(name));
    }

    void snapAs(const char* number, const char* what) {
        snap(QStringLiteral("%1-%2-%3")
                 .arg(QLatin1String(number), QLatin1String(GetParam().name), QLatin1String(what))
                 .toLatin1()
                 .constData());
    }
};

TEST_P(OutsideText, ShowsItAsWritten) {
    const QString& text = GetParam().text;
    testing_support::DownloadArea area;
    ASSERT_TRUE(area.server.valid());
    area.notes = text;
    controller->setUpdateSource(area.source());
    service.setFault("/account/tally/run/start", kovrasim::Fault::refuse(text.toStdString()));
    signInAs(text, QStringLiteral("demo"));
    waitFor([this] { return part("updateCard")->isVisible(); }, "the offer");
    syncThroughTheButton();
    snapAs("50", "status");

    click(part<QAbstractButton>("syncButton"));
    waitForDialog("confirmSyncDialog");
    snapAs("51", "confirm");
    closeDialog(QStringLiteral("Cancel"));
    settle();

    const Json row = {{"stage_id", 11},
                      {"stage_status", "Pending"},
                      {"kind", "Journal"},
                      {"action", "post"},
                      {"summary", text.toStdString()},
                      {"proposed_at", "2026-12-24"},
                      {"warning", text.toStdString()},
                      {"payload",
                       {{"lines", Json::array({{{"accountId", 42},
                                                {"description", {{"item", text.toStdString()}}},
                                                {"debit", "1500.00"}}})}}}};
    const Json listed = {{"status", 1},
                         {"data", {{"rs0", Json::array({row})}, {"rs1", Json::array()}, {"hasMore", false}}}};
    service.setFault("/account/tally/stage/list", kovrasim::Fault::raw(200, listed.dump()));
    click(part<QAbstractButton>("approvalsButton"));
    waitFor([this] { return !window->findChildren<QWidget*>(QStringLiteral("entryCard")).isEmpty(); },
            "the entry");
    settle();
    snapAs("52", "approvals");
}

INSTANTIATE_TEST_SUITE_P(Texts, OutsideText, testing::Values(hostile::together, hostile::longWord),
                         hostile::nameOf);

} // namespace
