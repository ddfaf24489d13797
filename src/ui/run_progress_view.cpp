#include "ui/run_progress_view.h"

#include "app/app_controller.h"
#include "sync/run_progress.h"
#include "ui/plain_label.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

RunProgressView::RunProgressView(AppController& controller, QWidget* parent)
    : QWidget(parent)
    , controller(controller) {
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

void RunProgressView::refresh() {
    const std::optional<RunProgress>& progress = controller.runProgress();
    setVisible(controller.syncing() && progress);
    if (!isVisibleTo(parentWidget()) || !progress) {
        return;
    }
    stage->setText(progressText(*progress));
    if (progress->monthsTotal > 0) {
        months->setRange(0, progress->monthsTotal);
        months->setValue(std::min(progress->monthsDone, progress->monthsTotal));
        monthCount->setText(
            QStringLiteral("%1 of %2 months done").arg(progress->monthsDone).arg(progress->monthsTotal));
    } else {
        months->setRange(0, 0);
        monthCount->clear();
    }
    monthCount->setVisible(progress->monthsTotal > 0);
}
