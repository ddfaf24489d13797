#include "ui/report_buttons.h"

#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

ReportButtons::ReportButtons(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("reportButtons"));
    auto* buttons = new QHBoxLayout(this);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    detailsButton = theme::button(theme::ButtonKind::text, QStringLiteral("Show details"), this);
    detailsButton->setObjectName(QStringLiteral("detailsButton"));
    QPushButton* copyButton = theme::button(theme::ButtonKind::text, QStringLiteral("Copy report"), this);
    copyButton->setObjectName(QStringLiteral("copyReportButton"));
    buttons->addWidget(detailsButton);
    buttons->addWidget(copyButton);
    buttons->addStretch(1);
    connect(detailsButton, &QPushButton::clicked, this, &ReportButtons::detailsToggled);
    connect(copyButton, &QPushButton::clicked, this, &ReportButtons::copyPressed);
}

void ReportButtons::draw(const status_rules::ReportButtonsView& view) {
    setVisible(view.shown);
    detailsButton->setText(view.detailsText);
}
