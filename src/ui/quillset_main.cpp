#include "ui/quillset_main.h"

#include "app/app_controller.h"
#include "app/run_lock.h"
#include "app/settings_store.h"
#include "app/single_instance.h"
#include "common/allocator.h"
#include "common/failures.h"
#include "common/product.h"
#include "ui/bring_forward.h"
#include "ui/quillset_app.h"
#include "ui/theme.h"
#include "ui/tray_agent.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcStart, "quillset.start")

namespace {

// Everything start-up builds; it lives as long as the event loop runs.
struct Running {
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QuillsetApp> window;
    std::unique_ptr<TrayAgent> tray;
};

// Started by the system at the user's sign-in: the program opens in the notification area.
bool startsMinimised() {
    return QCoreApplication::arguments().contains(QStringLiteral("--minimised"));
}

// The user's store; when it cannot be opened the agent still starts, keeps its settings for this run only
// and says why in the log.
Task<std::unique_ptr<SettingsStore>> openStore(QString* failure) {
    try {
        co_return co_await SettingsStore::open();
    } catch (const SettingsFailure& refused) {
        *failure = refused.message();
    }
    co_return SettingsStore::openForThisRunOnly();
}

Task<> start(Running* running, HostHooks hooks) {
    QString failure;
    running->store = co_await openStore(&failure);
    running->controller = std::make_unique<AppController>(*running->store);
    if (!failure.isEmpty()) {
        qCWarning(lcStart) << "settings store:" << failure;
        running->controller->addLog(QStringLiteral("Settings are kept for this run only: %1").arg(failure));
    }
    if (hooks.startAtSignIn) {
        running->controller->setSignInStart(hooks.startAtSignIn);
        // Put again at every start, so that the start at sign-in follows the program where an update or
        // a move put it.
        if (running->controller->startAtSignIn()) {
            (void)running->controller->setStartAtSignIn(true);
        }
    }
    running->window = std::make_unique<QuillsetApp>(*running->controller);
    if (hooks.windowCreated) {
        hooks.windowCreated(*running->window);
    }
    const TrayAgent::Options trayOptions = TrayAgent::systemOptions();
    running->tray = std::make_unique<TrayAgent>(*running->window, trayOptions);
    if (!startsMinimised()) {
        running->window->show();
    } else if (trayOptions.trayAvailable) {
        running->window->winId();
        qCInfo(lcStart) << "started in the notification area";
    } else {
        // Without a notification area the window must stay within reach: in the task bar.
        running->window->showMinimized();
        qCInfo(lcStart) << "started minimised: there is no notification area";
    }
    if (!running->window->windowHandle()) {
        qCCritical(lcStart) << "the main window could not be created";
        QCoreApplication::exit(1);
        co_return;
    }
    qCInfo(lcStart).noquote() << "the main window is" << (running->window->isVisible() ? "shown:" : "made:")
                              << running->window->windowTitle();
    if (const QScreen* screen = running->window->screen()) {
        const QRect room = screen->availableGeometry();
        qCInfo(lcStart).noquote() << QStringLiteral("the main window opens at %1x%2 in a room of %3x%4")
                                         .arg(running->window->width())
                                         .arg(running->window->height())
                                         .arg(room.width())
                                         .arg(room.height());
    }
}

// A second start ends here, before it opens the settings that the first has open. Answers the exit code
// when this start ends.
std::optional<int> claimWindow(SingleInstance& instance, const HostHooks& hooks) {
    switch (instance.claim(hooks.handingOver)) {
    case SingleInstance::Start::first:
        return std::nullopt;
    case SingleInstance::Start::handedOver:
        qCInfo(lcStart) << "Quillset is already running; its window was brought to the front";
        return 0;
    case SingleInstance::Start::unanswered:
        break;
    }
    qCCritical(lcStart) << "Quillset is already running and did not answer";
    QMessageBox::warning(
        nullptr, product::windowTitle,
        QStringLiteral("Quillset is already running but does not answer. Close it, or end it "
                       "in Task Manager, and start Quillset again."));
    return 1;
}

} // namespace

int quillsetMain(int argc, char** argv, HostHooks hooks) {
    setUpAllocator();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(product::organisationName);
    QApplication::setApplicationName(product::applicationName);
    QApplication::setApplicationVersion(QStringLiteral(QUILLSET_VERSION));
    theme::applyTheme(application);
    // The window's close is the notification area's to decide (it only hides while signed in), and a
    // dialog closed while the window is hidden must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(RunLock::defaultFolder());
    if (const std::optional<int> ended = claimWindow(instance, hooks)) {
        return *ended;
    }
    Running running;
    instance.setShowRequested([&running] {
        // Asked before the window exists, there is nothing to do: it comes up in front when it is shown.
        if (running.window) {
            bringForward(*running.window);
            qCInfo(lcStart) << "a later start brought the main window to the front";
        }
    });
    startDetached(start(&running, std::move(hooks)), QStringLiteral("start-up"));
    const int code = QApplication::exec();
    // The window and its icon go before the controller they listen to, and the controller before its store.
    running.tray.reset();
    running.window.reset();
    running.controller.reset();
    running.store.reset();
    return code;
}
