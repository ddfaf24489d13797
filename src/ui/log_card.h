#pragma once

#include <QWidget>

class AppController;
class QPlainTextEdit;

// The LOG section, while the details are shown: every line of the activity log, oldest at the top, in a
// box of fixed height that opens at the newest line. New lines are appended rather than the whole log set
// again, and a reader who has scrolled up to older lines stays where they are.
class LogCard : public QWidget {
    Q_OBJECT
public:
    explicit LogCard(AppController& controller, QWidget* parent = nullptr);

    // Shows or hides the section; shown again, it opens at the newest line.
    void setShown(bool shown);
    // Brings the box up to the controller's log while the section shows.
    void refresh();

private:
    void fill();
    void scrollToNewest();

    AppController& controller;
    QPlainTextEdit* view = nullptr;
    // How many lines the controller had ever added when the box was last brought up to date.
    qint64 linesShown = -1;
};
