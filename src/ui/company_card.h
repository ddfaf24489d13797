#pragma once

#include "tally/tally_models.h"

#include <QFrame>

class QRadioButton;

// One company of the picker: a radio choice with the company's name, the "Active" mark when Tally has it
// active, and its financial year. The card only shows; choosing it is the picker's business, so a press
// anywhere on the card (or Space while it has focus) asks for it through chosen().
class CompanyCard : public QFrame {
    Q_OBJECT
public:
    CompanyCard(const TallyCompany& company, bool activeInTally, QWidget* parent = nullptr);

    [[nodiscard]] const QString& guid() const { return companyGuid; }
    // Marks the card as the chosen company, or not; the border follows.
    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const;

Q_SIGNALS:
    void chosen(const QString& guid);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void restyle();

    QString companyGuid;
    bool active = false;
    QRadioButton* choice = nullptr;
};

// "Financial year 2026-27  (01 Apr 2026 to 31 Mar 2027)", with "  -  active in Tally" after it for the
// company that Tally has active.
[[nodiscard]] QString financialYearLine(const TallyCompany& company, bool activeInTally);
