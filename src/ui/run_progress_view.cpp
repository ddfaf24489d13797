#include "ui/run_progress_view.h"

#include "ui/plain_label.h"
#include "ui/status_rules.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

RunProgressView::RunProgressView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("runProgress"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    stage = new PlainLabel({}, this);
    stage->setObjectName(QStringLiteral("runProgressText"));
    theme::setTextStyle(stage, 13);
    layout->addWidget(stage);
    auto* barRow = new QHBoxLayout;
    barRow->setSpacing(10);
    months = new QProgressBar(this);
    months->setObjectName(QStringLiteral("runProgressBar"));
    months->setTextVisible(false);
    barRow->addWidget(months, 1);
    monthCount = new PlainLabel({}, this);
    monthCount->setObjectName(QStringLiteral("runProgressMonths"));
    theme::setTextStyle(monthCount, 12, QFont::Normal, true);
    barRow->addWidget(monthCount);
    layout->addLayout(barRow);
}

void RunProgressView::draw(const status_rules::ProgressView& view) {
    setVisible(view.shown);
    if (!view.shown) {
        return;
    }
    stage->setText(view.text);
    if (view.months) {
        months->setRange(0, view.months->total);
        months->setValue(view.months->done);
        monthCount->setText(view.months->text);
    } else {
        months->setRange(0, 0);
        monthCount->clear();
    }
    monthCount->setVisible(view.months.has_value());
}
