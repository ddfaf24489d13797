#pragma once

#include <QMainWindow>
#include <QPointer>

class AppController;
class QStackedWidget;

// The root of the window: its title and theme, and exactly one of the two screens, the sign-in screen
// while the controller is signed out and the status screen while it is signed in. Each screen redraws
// itself for the changes of the controller that it shows; when the sign-in state changes, the screen is
// replaced by a fresh one, and every screen pushed over it goes too.
//
// Screens pushed over the main one (the approvals) take the whole window until they close themselves.
class QuillsetApp : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1280;
    static constexpr int defaultHeight = 720;

    explicit QuillsetApp(AppController& controller, QWidget* parent = nullptr);
    ~QuillsetApp() override;
    QuillsetApp(const QuillsetApp&) = delete;
    QuillsetApp& operator=(const QuillsetApp&) = delete;

    // The shell of the window a widget is in; null when it is in none (a test's bare widget).
    [[nodiscard]] static QuillsetApp* of(const QWidget* widget);

    [[nodiscard]] AppController& controller() const { return appController; }

    // Shows the screen over the current one until it is destroyed or emits closed(); the shell owns it.
    void push(QWidget* screen);
    // The screen on top: the main screen, or the last one pushed.
    [[nodiscard]] QWidget* currentScreen() const;
    // The sign-in or status screen under whatever was pushed.
    [[nodiscard]] QWidget* mainScreen() const { return shownMain; }

protected:
    // The first size fits the screen's room for windows at whatever scale the screen has.
    void showEvent(QShowEvent* event) override;

private:
    void replaceMainScreen();

    AppController& appController;
    QStackedWidget* stack = nullptr;
    QPointer<QWidget> shownMain;
    bool mainIsStatus = false;
    bool fitted = false;
};

// The window's place and size, made no larger than the room and moved into it.
[[nodiscard]] QRect fittedGeometry(const QRect& wanted, const QRect& available);
