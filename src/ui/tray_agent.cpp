/*
 * Keeps the program reachable from the notification area and decides when it may end. Signals of
 * the controller lead to refresh(), which takes the present facts, sends due notices, swaps the
 * icon, enables menu entries and carries out a quit that was put off. Closing the window comes in
 * through an event filter and "Quit" through the menu; both can reach endOrAsk(), which ends the
 * program or asks first. The answer comes back through answerQuit(), and endAfterRun carries a yes
 * over to the refresh() that finds the run over.
 */
#include "ui/tray_agent.h"

#include "app/app_controller.h"
#include "common/product.h"
#include "common/task.h"
#include "ui/bring_forward.h"
#include "ui/dialog_wait.h"
#include "ui/quillset_app.h"
#include "ui/run_flows.h"
#include "ui/short_message.h"
#include "ui/theme.h"
#include "ui/themed_dialog.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

using background::CloseStep;
using background::NoticeTarget;

// The program's icon with a round amber mark at its lower right, ringed in white so that it stands out on
// a dark task bar and on a light one.
QIcon withMark(const QIcon& plain) {
    constexpr int side = 256;
    QPixmap pixmap = plain.pixmap(side, side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the 256 pixel square the circle runs from about 133 to 251 both across and down; the ring
    // is 12.8 wide and lies half inside that edge and half outside.
    const QRectF mark(side * 0.52, side * 0.52, side * 0.46, side * 0.46);
    painter.setPen(QPen(Qt::white, side * 0.05));
    painter.setBrush(QColor(theme::warningAmber));
    painter.drawEllipse(mark);
    painter.end();
    return QIcon(pixmap);
}

// Asked before the program ends while a run goes on.
class QuitDialog : public ThemedDialog {
public:
    QuitDialog(const QString& company, QWidget* parent)
        : ThemedDialog(QStringLiteral("quitDialog"), QStringLiteral("Quit Quillset?"), parent) {
        addText(QStringLiteral("A run for %1 is going on. Quillset ends once it is over, so that nothing is "
                               "left half done in Tally or in Kovra.")
                    .arg(company));
        addButton(theme::ButtonKind::outlined, QStringLiteral("Cancel"), Press::dismisses);
        addButton(theme::ButtonKind::filled, QStringLiteral("Quit when it ends"), Press::decides);
    }
};

// Both pointers are held by value in the coroutine, so they can still be tested after the wait; an
// agent destroyed meanwhile gets no answer. An ending other than decided counts as a no.
Task<> askThenEnd(QPointer<TrayAgent> agent, QPointer<QDialog> question) {
    const dialog_wait::Ending answer = co_await dialog_wait::openAndWait(question);
    if (agent) {
        agent->answerQuit(answer == dialog_wait::Ending::decided);
    }
}

} // namespace

TrayAgent::Options TrayAgent::systemOptions() {
    return Options{.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable(), .show = {}};
}

TrayAgent::TrayAgent(QuillsetApp& window, Options options)
    : window(window)
    , controller(window.controller())
    , options(std::move(options)) {
    plainIcon = QIcon(QStringLiteral(":/icons/quillset.png"));
    markedIcon = withMark(plainIcon);
    shownIcon = plainIcon;

    trayMenu = std::make_unique<QMenu>();
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    const auto add = [this](const QString& text, auto handler) {
        QAction* added = trayMenu->addAction(text);
        connect(added, &QAction::triggered, this, handler);
    };
    add(QStringLiteral("Open Quillset"), [this] { openWindow(); });
    trayMenu->addSeparator();
    add(QStringLiteral("Tally to Kovra"), [this] {
        // The window comes up first, since the flow is given its main screen, which may be hidden
        // until then.
        openWindow();
        startDetached(run_flows::confirmAndSync(&controller, this->window.mainScreen()),
                      QStringLiteral("Tally to Kovra from the notification area"));
    });
    add(QStringLiteral("Kovra to Tally"), [this] {
        openWindow();
        startDetached(run_flows::writeApproved(&controller, this->window.mainScreen()),
                      QStringLiteral("Kovra to Tally from the notification area"));
    });
    trayMenu->addSeparator();
    add(QStringLiteral("Sign out"), [this] { controller.signOut(); });
    add(QStringLiteral("Quit"), [this] { requestQuit(); });

    window.installEventFilter(this);
    // The parameter of the same name was moved from in the initialiser list, so the member is
    // read. Without a notification area trayIcon stays null, while the menu exists all the same.
    if (this->options.trayAvailable) {
        trayIcon = new QSystemTrayIcon(shownIcon, this);
        trayIcon->setToolTip(product::windowTitle);
        trayIcon->setContextMenu(trayMenu.get());
        connect(trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Other reasons, such as the right click that brings up the menu, leave the
                    // window alone.
                    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                        openWindow();
                    }
                });
        connect(trayIcon, &QSystemTrayIcon::messageClicked, this, &TrayAgent::noticeClicked);
        trayIcon->show();
    }
    // What the agent already is when it starts is no news.
    (void)background::noticesFor(noticeMemory, controller.backgroundFacts(), false);
    // The icon, its menu and the notices follow the facts of the background rules and the flags.
    for (const auto changed :
         {&AppController::signedInChanged, &AppController::busyChanged, &AppController::syncingChanged}) {
        connect(&controller, changed, this, &TrayAgent::refresh);
    }
    // The elements of a braced list in a loop must share one type, so signals with other
    // parameters need a loop of their own.
    for (const auto changed : {&AppController::companiesChanged, &AppController::waitingChanged,
                               &AppController::runFinished, &AppController::preferencesChanged}) {
        connect(&controller, changed, this, &TrayAgent::refresh);
    }
    // Sets the menu's first state; the actions must exist by now, since refresh() uses what
    // action() finds without testing for null.
    refresh();
}

TrayAgent::~TrayAgent() {
    window.removeEventFilter(this);
}

// Compares the whole text and takes the first match, so a label changed in the constructor must be
// changed in refresh() too.
QAction* TrayAgent::action(const QString& text) const {
    for (QAction* candidate : trayMenu->actions()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

void TrayAgent::refresh() {
    const background::AgentFacts facts = controller.backgroundFacts();
    for (const background::Notice& notice :
         background::noticesFor(noticeMemory, facts, controller.notificationsOn())) {
        tell(notice);
    }
    const bool markNow = background::iconMarked(facts);
    if (markNow != isMarked) {
        isMarked = markNow;
        shownIcon = isMarked ? markedIcon : plainIcon;
        if (trayIcon) {
            trayIcon->setIcon(shownIcon);
        }
    }
    const bool mayRun =
        controller.signedIn() && controller.api().mayApprove() && !controller.syncing() && !controller.busy();
    action(QStringLiteral("Tally to Kovra"))->setEnabled(mayRun);
    action(QStringLiteral("Kovra to Tally"))->setEnabled(mayRun);
    action(QStringLiteral("Sign out"))->setEnabled(controller.signedIn());
    // A quit put off during a run is carried out here, once a signal arrives with the run over.
    if (endAfterRun && !controller.syncing()) {
        endProgram();
    }
}

void TrayAgent::tell(const background::Notice& notice) {
    // Remembered for noticeClicked(), as the tray icon's click signal does not say which notice it
    // belongs to.
    lastTarget = notice.target;
    if (options.show) {
        options.show(notice);
    } else if (trayIcon) {
        trayIcon->showMessage(notice.title, notice.text, plainIcon);
    }
}

void TrayAgent::openWindow() {
    bringForward(window);
}

void TrayAgent::noticeClicked() {
    openWindow();
    // The approvals open over the status screen, unless a screen is already over it.
    if (lastTarget == NoticeTarget::approvals && controller.signedIn() &&
        window.currentScreen() == window.mainScreen()) {
        startDetached(run_flows::openApprovals(&controller, window.mainScreen()),
                      QStringLiteral("approvals from a notification"));
    }
}

bool TrayAgent::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window && event->type() == QEvent::Close) {
        // Ignoring the event and returning true keeps the window from closing by itself;
        // closeWindow() decides between hiding, asking and ending.
        event->ignore();
        closeWindow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayAgent::closeWindow() {
    const CloseStep step =
        background::closeStep(controller.signedIn(), options.trayAvailable, controller.syncing());
    if (step != CloseStep::hide) {
        endOrAsk(step);
        return;
    }
    window.hide();
    // Told once even with notifications off: nothing else says that the program goes on.
    if (!controller.settings().backgroundTold()) {
        tell(background::backgroundNotice());
        // A failed save is logged here, because an exception must not leave a Qt event handler.
        try {
            controller.settings().markBackgroundTold();
        } catch (const SettingsFailure& failure) {
            controller.addLog(QStringLiteral("Settings not saved: %1").arg(failure.message()));
        }
    }
}

void TrayAgent::requestQuit() {
    endOrAsk(background::quitStep(controller.syncing()));
}

void TrayAgent::endOrAsk(CloseStep step) {
    if (step == CloseStep::end) {
        endProgram();
        return;
    }
    // One question at a time; a second "Quit" while it shows leaves it there.
    if (endAfterRun || (quitQuestion && quitQuestion->isVisible())) {
        return;
    }
    openWindow();
    // The pointer empties itself when the dialog is deleted, so the visibility test above does not
    // read a dead one.
    quitQuestion = new QuitDialog(controller.chosenName(), window.mainScreen());
    startDetached(askThenEnd(this, quitQuestion), QStringLiteral("question before quitting"));
}

void TrayAgent::answerQuit(bool end) {
    if (!end) {
        return;
    }
    endAfterRun = true;
    // The run may have ended while the question stood open. No later signal need come then, so the
    // program ends now instead of waiting for refresh().
    if (!controller.syncing()) {
        endProgram();
        return;
    }
    short_message::show(&window, QStringLiteral("Quillset ends once the run is over."));
}

void TrayAgent::endProgram() {
    // Signals may still call refresh() after the first end, with endAfterRun still set; the flag
    // lets the controller be told only once.
    if (ended) {
        return;
    }
    ended = true;
    controller.endProgram(0);
}
