#include "ui/quillset_app.h"

#include "app/app_controller.h"
#include "common/product.h"
#include "ui/keyboard_focus.h"
#include "ui/sign_in_screen.h"
#include "ui/status_screen.h"

#include <QLocale>
#include <QMetaMethod>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

QuillsetApp::QuillsetApp(AppController& controller, QWidget* parent)
    : QMainWindow(parent)
    , appController(controller) {
    setWindowTitle(product::windowTitle);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    resize(defaultWidth, defaultHeight);
    stack = new QStackedWidget(this);
    setCentralWidget(stack);
    replaceMainScreen();
    connect(&appController, &AppController::signedInChanged, this, [this](bool signedIn) {
        if (signedIn != mainIsStatus) {
            replaceMainScreen();
        }
    });
}

QuillsetApp::~QuillsetApp() = default;

QuillsetApp* QuillsetApp::of(const QWidget* widget) {
    return widget ? qobject_cast<QuillsetApp*>(widget->window()) : nullptr;
}

void QuillsetApp::push(QWidget* screen) {
    // The keyboard goes to the new screen and, when it goes, back to the control that opened it.
    const QPointer<QWidget> opener = focusWidget();
    stack->addWidget(screen);
    stack->setCurrentWidget(screen);
    // A pushed screen says it is done with a signal closed(), when it has one.
    if (screen->metaObject()->indexOfSignal("closed()") >= 0) {
        connect(screen, SIGNAL(closed()), screen, SLOT(deleteLater()));
    }
    connect(screen, &QObject::destroyed, this, [opener] {
        // The screen under it shows again once the stack has let the pushed one go.
        QTimer::singleShot(0, opener, [opener] {
            if (opener && opener->isVisible() && opener->isEnabled()) {
                opener->setFocus(Qt::OtherFocusReason);
            }
        });
    });
    keyboard_focus::focusFirst(screen);
}

void QuillsetApp::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!fitted) {
        fitted = true;
        if (const QScreen* shown = screen()) {
            const QRect wanted = geometry();
            const QRect room = fittedGeometry(wanted, shown->availableGeometry());
            setGeometry(room);
            // A window as large as the room leaves none for its frame: maximised, the window manager
            // fits frame and window into the room together.
            if (room.size() != wanted.size()) {
                setWindowState(windowState() | Qt::WindowMaximized);
            }
        }
        // The keyboard goes to the new window even where no window manager gives it to it, so that
        // typing starts in its first field.
        activateWindow();
    }
}

QRect fittedGeometry(const QRect& wanted, const QRect& available) {
    const QSize size = wanted.size().boundedTo(available.size());
    const int left = std::clamp(wanted.left(), available.left(), available.right() + 1 - size.width());
    const int top = std::clamp(wanted.top(), available.top(), available.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

QWidget* QuillsetApp::currentScreen() const {
    return stack->currentWidget();
}

void QuillsetApp::replaceMainScreen() {
    while (stack->count() > 0) {
        QWidget* gone = stack->widget(0);
        stack->removeWidget(gone);
        // A screen that has gone hears no more of the controller, though it is deleted later.
        disconnect(&appController, nullptr, gone, nullptr);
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
