/*
 * Keeps a stack of screens whose main one follows the controller's sign-in state. Each
 * notification runs redraw(), which refreshes the main screen or, when the state no longer matches
 * mainIsStatus, replaces the whole stack. The listener is added once the first screen stands, and
 * the destructor removes it because its callback holds this.
 */
#include "ui/quillset_app.h"

#include "app_controller.h"
#include "product.h"
#include "ui/sign_in_screen.h"
#include "ui/status_screen.h"

#include <QLocale>
#include <QMetaMethod>
#include <QStackedWidget>

QuillsetApp::QuillsetApp(AppController& controller, QWidget* parent)
    : QMainWindow(parent)
    , appController(controller) {
    setWindowTitle(product::windowTitle);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(defaultWidth, defaultHeight);
    stack = new QStackedWidget(this);
    setCentralWidget(stack);
    replaceMainScreen();
    listener = appController.addListener([this] { redraw(); });
}

QuillsetApp::~QuillsetApp() {
    appController.removeListener(listener);
}

QuillsetApp* QuillsetApp::of(const QWidget* widget) {
    return widget ? qobject_cast<QuillsetApp*>(widget->window()) : nullptr;
}

void QuillsetApp::push(QWidget* screen) {
    stack->addWidget(screen);
    stack->setCurrentWidget(screen);
    // A pushed screen says it is done with a signal closed(), when it has one.
    if (screen->metaObject()->indexOfSignal("closed()") >= 0) {
        connect(screen, SIGNAL(closed()), screen, SLOT(deleteLater()));
    }
}

QWidget* QuillsetApp::currentScreen() const {
    return stack->currentWidget();
}

void QuillsetApp::redraw() {
    if (appController.signedIn() != mainIsStatus) {
        replaceMainScreen();
        return;
    }
    if (auto* status = qobject_cast<StatusScreen*>(shownMain.data())) {
        status->refresh();
    } else if (auto* signIn = qobject_cast<SignInScreen*>(shownMain.data())) {
        signIn->refresh();
    }
}

void QuillsetApp::replaceMainScreen() {
    // Pushed screens go as well. removeWidget() does not delete, and deleteLater() waits for the
    // event loop, since the notification may come while a handler of one of these screens is still
    // running.
    while (stack->count() > 0) {
        QWidget* gone = stack->widget(0);
        stack->removeWidget(gone);
        gone->deleteLater();
    }
    mainIsStatus = appController.signedIn();
    if (mainIsStatus) {
        shownMain = new StatusScreen(appController, stack);
    } else {
        shownMain = new SignInScreen(appController, stack);
    }
    stack->addWidget(shownMain);
    stack->setCurrentWidget(shownMain);
}
