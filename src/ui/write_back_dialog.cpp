#include "ui/write_back_dialog.h"

#include "ui/plain_label.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// No column takes more than this of the dialog's width; a longer text is cut short in its cell and shown
// whole in the cell's tool tip.
constexpr int widestColumn = 260;
// The room a cell keeps beside its text.
constexpr int cellPadding = 12;

void fitColumns(QTableWidget* table) {
    table->resizeColumnsToContents();
    for (int column = 0; column < table->columnCount(); ++column) {
        table->setColumnWidth(column, std::min(table->columnWidth(column), widestColumn));
    }
    const QFontMetrics metrics = table->fontMetrics();
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            QTableWidgetItem* item = table->item(row, column);
            if (metrics.horizontalAdvance(item->text()) > table->columnWidth(column) - cellPadding) {
                item->setToolTip(plainToolTip(item->text()));
            }
        }
    }
}

QTableWidget* outcomeTable(const QList<PullOutcome>& outcomes, QWidget* parent) {
    auto* table = new QTableWidget(int(outcomes.size()), 6, parent);
    table->setObjectName(QStringLiteral("writeBackTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("Kind"), QStringLiteral("Name"), QStringLiteral("Date"),
                                      QStringLiteral("Amount"), QStringLiteral("Warning"),
                                      QStringLiteral("Result")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    constexpr int amountColumn = 3;
    table->horizontalHeaderItem(amountColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int row = 0; row < outcomes.size(); ++row) {
        const PullOutcome& outcome = outcomes.at(row);
        const QStringList cells{outcome.kind,   outcome.name,    outcome.date,
                                outcome.amount, outcome.warning, outcome.result};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            if (column == amountColumn) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table->setItem(row, column, item);
        }
    }
    fitColumns(table);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setMinimumHeight(std::min(420, 40 + 32 * int(outcomes.size())));
    return table;
}

} // namespace

WriteBackDialog::WriteBackDialog(const QList<PullOutcome>& outcomes, QWidget* parent)
    : ThemedDialog(QStringLiteral("writeBackDialog"), QStringLiteral("Kovra to Tally"), parent) {
    setFixedWidth(width);
    if (outcomes.isEmpty()) {
        addText(QStringLiteral("Nothing approved is waiting to be written."));
    } else {
        body()->addWidget(outcomeTable(outcomes, this));
    }
    addButton(theme::ButtonKind::filled, QStringLiteral("Close"), Press::dismisses);
}
