#pragma once

#include "tally/tally_models.h"

#include <QFrame>
#include <QRadioButton>

// The radio of a company card. A press does not tick it: it asks, through chooseRequested, for the company,
// and the card is ticked once the choice is made, so that a choice refused during a run never shows as
// made. The arrow keys ask for the company before or after it.
class CompanyChoice : public QRadioButton {
    Q_OBJECT
public:
    explicit CompanyChoice(QWidget* parent = nullptr);

Q_SIGNALS:
    void chooseRequested();
    // -1 for the company above, 1 for the one below.
    void stepRequested(int step);

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent* event) override;
};

// One company of the picker: a radio choice with the company's name, the "Active" mark when Tally has it
// active, and its financial year. The card only shows; choosing it is the picker's business, so a press
// anywhere on the card, or Space or Enter on its radio, asks for it through chosen(). The keyboard reaches
// the card through its radio, which a screen reader names after the company; the card marks it with a
// ring while it has the focus.
class CompanyCard : public QFrame {
    Q_OBJECT
public:
    CompanyCard(const TallyCompany& company, bool activeInTally, QWidget* parent = nullptr);

    [[nodiscard]] const QString& guid() const { return companyGuid; }
    // Marks the card as the chosen company, or not; the border follows.
    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const;
    [[nodiscard]] CompanyChoice* radio() const { return choice; }

Q_SIGNALS:
    void chosen(const QString& guid);
    void stepRequested(int step);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    QString companyGuid;
    bool active = false;
    CompanyChoice* choice = nullptr;
};

// "Financial year 2026-27  (01 Apr 2026 to 31 Mar 2027)", with "  -  active in Tally" after it for the
// company that Tally has active.
[[nodiscard]] QString financialYearLine(const TallyCompany& company, bool activeInTally);
