#include "ui/write_back_dialog.h"

#include "ui/figures.h"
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
    table->setAccessibleName(QStringLiteral("What each approved entry did"));
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setWordWrap(false);
    constexpr int amountColumn = 3;
    // Headings sit over their column's text: on the left, and over the amounts on the right.
    for (int column = 0; column < table->columnCount(); ++column) {
        table->horizontalHeaderItem(column)->setTextAlignment(
            (column == amountColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    for (int row = 0; row < outcomes.size(); ++row) {
        const PullOutcome& outcome = outcomes.at(row);
        // The figures as the rest of the window writes them; texts that are no date or amount as they came.
        const QStringList cells{outcome.kind,
                                outcome.name,
                                figures::dateOrAsSent(outcome.date),
                                figures::amountOrAsSent(outcome.amount),
                                outcome.warning,
                                outcome.result};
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
    // As high as its rows, up to a height past which it scrolls.
    table->resizeRowsToContents();
    const int rowsHeight = table->verticalHeader()->length() +
                           table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    constexpr int tallest = 420;
    table->setMinimumHeight(std::min(tallest, rowsHeight));
    if (rowsHeight <= tallest) {
        table->setMaximumHeight(rowsHeight);
    }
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
