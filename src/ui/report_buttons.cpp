#include "ui/report_buttons.h"

#include "app/app_controller.h"
#include "ui/short_message.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>

ReportButtons::ReportButtons(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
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
    connect(copyButton, &QPushButton::clicked, this, &ReportButtons::copyReport);
}

void ReportButtons::refresh() {
    setVisible(!controller.log().isEmpty() || controller.lastSummary().has_value());
}

void ReportButtons::setDetailsShown(bool shown) {
    detailsButton->setText(shown ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
}

void ReportButtons::copyReport() {
    QGuiApplication::clipboard()->setText(controller.report());
    short_message::show(this, QStringLiteral("Report copied. Paste it in a message to us."),
                        std::chrono::seconds(4));
}
