#pragma once

#include "app/background_rules.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppController;
class QAction;
class QDialog;
class QMenu;
class QSystemTrayIcon;
class QuillsetApp;

// The agent's place in the notification area while the program runs: the program's icon, marked while the
// last run failed or entries wait for approval; its menu ("Open Quillset", "Tally to Kovra", "Kovra to
// Tally", "Sign out", "Quit"); the notifications of what needs the user; and what closing the window does.
//
// Signed in, closing the window hides it and the agent goes on: the automatic sync, the web page's sync
// requests and the waiting counts run as before. Signed out, or where the system has no notification area
// to come back from, closing ends the program as "Quit" does. The program never ends in the middle of a
// run: the user is asked, and it ends once the run is over, so a write into Tally is never cut off.
class TrayAgent : public QObject {
    Q_OBJECT
public:
    // Where notices go: the tray icon's own message by default; tests record them instead.
    using NoticeShown = std::function<void(const background::Notice&)>;

    struct Options {
        // Whether the system has a notification area; systemOptions() asks the system.
        bool trayAvailable = true;
        NoticeShown show;
    };

    // The options of the running program: the system's own notification area and notices.
    [[nodiscard]] static Options systemOptions();

    TrayAgent(QuillsetApp& window, Options options);
    ~TrayAgent() override;
    TrayAgent(const TrayAgent&) = delete;
    TrayAgent& operator=(const TrayAgent&) = delete;

    [[nodiscard]] QMenu* menu() const { return trayMenu.get(); }
    // The action of the menu with this text; null when there is none.
    [[nodiscard]] QAction* action(const QString& text) const;
    // The icon as drawn now, mark included.
    [[nodiscard]] QIcon currentIcon() const { return shownIcon; }
    [[nodiscard]] bool marked() const { return isMarked; }
    // The program ends once the run going on is over, as the user asked.
    [[nodiscard]] bool endWaiting() const { return endAfterRun; }

    // Shows the window, restored and in front.
    void openWindow();
    // "Quit": ends the program, after asking when a run is going on.
    void requestQuit();
    // A click on the last notice: the window, at the screen the notice was about.
    void noticeClicked();
    // The user's answer to the question before quitting during a run: true ends the program once the run
    // is over.
    void answerQuit(bool end);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void tell(const background::Notice& notice);
    void closeWindow();
    void endOrAsk(background::CloseStep step);
    void endProgram();

    QuillsetApp& window;
    AppController& controller;
    Options options;
    std::unique_ptr<QMenu> trayMenu;
    QSystemTrayIcon* trayIcon = nullptr;
    QIcon plainIcon;
    QIcon markedIcon;
    QIcon shownIcon;
    bool isMarked = false;
    background::NoticeMemory noticeMemory;
    background::NoticeTarget lastTarget = background::NoticeTarget::status;
    bool endAfterRun = false;
    QPointer<QDialog> quitQuestion;
    bool ended = false;
};
