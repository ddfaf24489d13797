#include "quillset_main.h"

#include "app_controller.h"
#include "common/allocator.h"
#include "common/failures.h"
#include "settings_store.h"
#include "ui/quillset_app.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QWindow>

#include <memory>

Q_LOGGING_CATEGORY(lcStart, "quillset.start")

namespace {

// Everything start-up builds; it lives as long as the event loop runs.
struct Running {
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QuillsetApp> window;
};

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
    running->window = std::make_unique<QuillsetApp>(*running->controller);
    if (hooks.windowCreated) {
        hooks.windowCreated(*running->window);
    }
    running->window->show();
    if (!running->window->windowHandle()) {
        qCCritical(lcStart) << "the main window could not be created";
        QCoreApplication::exit(1);
        co_return;
    }
    qCInfo(lcStart).noquote() << "the main window is shown:" << running->window->windowTitle();
}

} // namespace

int quillsetMain(int argc, char** argv, HostHooks hooks) {
    setUpAllocator();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("The Kovra"));
    QApplication::setApplicationName(QStringLiteral("Quillset"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLSET_VERSION));
    theme::applyTheme(application);

    Running running;
    startDetached(start(&running, std::move(hooks)), QStringLiteral("start-up"));
    const int code = QApplication::exec();
    // The window goes before the controller it listens to, and the controller before its store.
    running.window.reset();
    running.controller.reset();
    running.store.reset();
    return code;
}
