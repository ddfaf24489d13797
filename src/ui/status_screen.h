#pragma once

#include <QPointer>
#include <QWidget>

class AppController;
class BackgroundCard;
class CompanyPicker;
class LogCard;
class StatusTitleBar;
class SyncCard;
class TallyCard;
class UpdateCard;

// The main screen while signed in: a title bar, then one scrolling column of sections (UPDATE when an
// update is offered, TALLY CONNECTION, the company picker, SYNC, ON THIS PC, and LOG while the details are
// shown).
// refresh(), which the controller's signals call, reads the controller's state once and hands each section
// the view that the status rules make of it; the screen only lays the sections out and keeps the two
// things that are its own: the Tally address as typed and whether the details are shown.
class StatusScreen : public QWidget {
    Q_OBJECT
public:
    explicit StatusScreen(AppController& controller, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] bool detailsShown() const { return showDetails; }

private:
    void followController();
    void toggleDetails();
    void keepFocus(QWidget* focusedBefore);

    AppController& controller;
    StatusTitleBar* titleBar = nullptr;
    UpdateCard* updateCard = nullptr;
    TallyCard* tallyCard = nullptr;
    CompanyPicker* companyPicker = nullptr;
    SyncCard* syncCard = nullptr;
    BackgroundCard* backgroundCard = nullptr;
    LogCard* logCard = nullptr;
    bool showDetails = false;
    // The control the keyboard was on when a run disabled it.
    QPointer<QWidget> waitingFocus;
};
