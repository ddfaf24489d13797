#include "ui/company_card.h"

#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int innerMargin = 14;

// The "Active" mark and the radio's ring, drawn alike on every platform.
QString cardPartsSheet() {
    return QStringLiteral("QLabel#activeMark { background: %1; color: white; border-radius: 4px; "
                          "padding: 1px 6px; font-size: 11px; font-weight: bold; }"
                          "QRadioButton#companyChoice::indicator { width: 12px; height: 12px; "
                          "border-radius: 8px; border: 2px solid %2; background: white; }"
                          "QRadioButton#companyChoice::indicator:checked { border: 5px solid %1; width: 6px; "
                          "height: 6px; }")
        .arg(QColor(theme::primaryBlue).name(), QColor(theme::secondaryGrey).name());
}

} // namespace

QString financialYearLine(const TallyCompany& company, bool activeInTally) {
    QString line = QStringLiteral("Financial year %1  (%2 to %3)")
                       .arg(company.financialYear(), theme::dayText(company.startingFrom),
                            theme::dayText(company.fyEnd()));
    if (activeInTally) {
        line += QStringLiteral("  -  active in Tally");
    }
    return line;
}

CompanyCard::CompanyCard(const TallyCompany& company, bool activeInTally, QWidget* parent)
    : QFrame(parent)
    , companyGuid(company.guid)
    , active(activeInTally) {
    setObjectName(QStringLiteral("companyCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);

    // The radio only shows the choice: presses go to the card, which asks the picker, so that a choice
    // refused during a run never shows as made.
    choice = new QRadioButton(this);
    choice->setObjectName(QStringLiteral("companyChoice"));
    choice->setAutoExclusive(false);
    choice->setAttribute(Qt::WA_TransparentForMouseEvents);
    choice->setFocusPolicy(Qt::NoFocus);
    row->addWidget(choice, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    auto* name = new PlainLabel(company.name, this);
    name->setObjectName(QStringLiteral("companyName"));
    theme::setTextStyle(name, 14, QFont::Bold);
    nameRow->addWidget(name);
    if (activeInTally) {
        auto* mark = new PlainLabel(QStringLiteral("Active"), this);
        mark->setObjectName(QStringLiteral("activeMark"));
        nameRow->addWidget(mark, 0, Qt::AlignTop);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* year = new PlainLabel(financialYearLine(company, activeInTally), this);
    year->setObjectName(QStringLiteral("companyYear"));
    theme::setTextStyle(year, 12, QFont::Normal, true);
    texts->addWidget(year);
    row->addLayout(texts, 1);
    restyle();
}

void CompanyCard::setChosen(bool chosen) {
    if (chosen == choice->isChecked()) {
        return;
    }
    choice->setChecked(chosen);
    restyle();
}

bool CompanyCard::isChosen() const {
    return choice->isChecked();
}

void CompanyCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT chosen(companyGuid);
    }
    QFrame::mouseReleaseEvent(event);
}

void CompanyCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT chosen(companyGuid);
        return;
    }
    QFrame::keyPressEvent(event);
}

void CompanyCard::restyle() {
    const bool isTheChoice = isChosen();
    const QRgb fill = active ? theme::lightBlue : theme::surface;
    const QRgb edge = isTheChoice ? theme::primaryBlue : theme::border;
    const int edgeWidth = isTheChoice ? 2 : 1;
    // The thicker edge of the chosen card takes its room from the margin, so the texts never move.
    layout()->setContentsMargins(innerMargin - edgeWidth, innerMargin - edgeWidth, innerMargin - edgeWidth,
                                 innerMargin - edgeWidth);
    setStyleSheet(QStringLiteral("QFrame#companyCard { background: %1; border: %2px solid %3; "
                                 "border-radius: %4px; }")
                      .arg(QColor(fill).name())
                      .arg(edgeWidth)
                      .arg(QColor(edge).name())
                      .arg(theme::cardRadius) +
                  cardPartsSheet());
}
