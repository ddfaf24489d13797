/*
 * Draws a Tally company as a card that can be chosen by mouse or keyboard. Neither input changes
 * the choice by itself: a click on the card or a key on its radio ends in the chosen signal with
 * the company's guid, and the mark moves only when setChosen() is called. Arrow keys are passed on
 * as steps, leaving it to the receiver to find the neighbouring card. The radio holds the chosen
 * state, from which restyle() derives the card's look.
 */
#include "ui/company_card.h"

#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int innerMargin = 14;

// The "Active" mark and the radio's ring, drawn alike on every platform.
QString cardPartsSheet() {
    // Both states of the ring take up 16 pixels, 12 + 2 × 2 unchecked and 6 + 2 × 5 checked, so
    // the radio keeps its size when chosen.
    return QStringLiteral("QLabel#activeMark { background: %1; color: white; border-radius: 4px; "
                          "padding: 1px 6px; font-size: 11px; font-weight: bold; }"
                          "QRadioButton#companyChoice::indicator { width: 12px; height: 12px; "
                          "border-radius: 8px; border: 2px solid %2; background: white; }"
                          "QRadioButton#companyChoice::indicator:checked { border: 5px solid %1; width: 6px; "
                          "height: 6px; }")
        .arg(QColor(theme::primaryBlue).name(), QColor(theme::secondaryGrey).name());
}

} // namespace

CompanyChoice::CompanyChoice(QWidget* parent)
    : QRadioButton(parent) {
    // The state is to follow setChecked() alone, not other radios under the same parent.
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
}

// Qt calls this on a click, where the base class would change the check mark. Only asking here
// leaves the mark as it is until the owner answers with setChosen().
void CompanyChoice::nextCheckState() {
    Q_EMIT chooseRequested();
}

void CompanyChoice::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Goes through nextCheckState() like any other click, so Enter asks for the choice just as
        // Space does through the base class.
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        // Returning without the base class keeps Qt's own arrow key handling from moving the focus
        // as well.
        Q_EMIT stepRequested(-1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        Q_EMIT stepRequested(1);
        return;
    default:
        QRadioButton::keyPressEvent(event);
    }
}

// Serves both as the visible line and as the radio's accessible description, so the two cannot
// drift apart.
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
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);

    // The mouse goes to the card, whichever part of it is pressed; the keyboard to the radio.
    choice = new CompanyChoice(this);
    choice->setObjectName(QStringLiteral("companyChoice"));
    choice->setAttribute(Qt::WA_TransparentForMouseEvents);
    choice->setAccessibleName(company.name);
    choice->setAccessibleDescription(financialYearLine(company, activeInTally));
    // Focus changes reach the radio, not the card, yet it is the card that paints the focus ring.
    choice->installEventFilter(this);
    setFocusProxy(choice);
    row->addWidget(choice, 0, Qt::AlignVCenter);
    connect(choice, &CompanyChoice::chooseRequested, this, [this] { Q_EMIT chosen(companyGuid); });
    connect(choice, &CompanyChoice::stepRequested, this, &CompanyCard::stepRequested);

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
    // Comes last because it reads the radio's state and sets the margins of the layout, so both
    // must exist.
    restyle();
}

void CompanyCard::setChosen(bool chosen) {
    // An unchanged choice skips the costly resetting of the style sheet. No chosen signal follows
    // from setChecked(), as only a click runs nextCheckState().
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
    // Letting go outside the card cancels the press, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        choice->setFocus(Qt::MouseFocusReason);
        Q_EMIT chosen(companyGuid);
    }
    QFrame::mouseReleaseEvent(event);
}

bool CompanyCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == choice && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Only a repaint is asked for; the event itself still goes on to the radio.
        update();
    }
    return QFrame::eventFilter(watched, event);
}

void CompanyCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!choice->hasFocus()) {
        return;
    }
    // The focus ring: a dashed line inside the card's edge, distinct from the chosen card's blue border.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen ring(QColor(theme::primaryBlue), 1.5, Qt::DashLine);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = 4.5;
    // The radius shrinks by about the inset, so the ring's corners run parallel to the card's.
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), theme::cardRadius - 4,
                            theme::cardRadius - 4);
}

void CompanyCard::restyle() {
    const bool isTheChoice = isChosen();
    // Fill and edge are independent: the fill tells the company active in Tally, the edge the
    // chosen one, and a card can show both.
    const QRgb fill = active ? theme::lightBlue : theme::surface;
    const QRgb edge = isTheChoice ? theme::primaryBlue : theme::border;
    // Margin and edge add up to 14 either way: 12 + 2 when chosen, 13 + 1 when not.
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
