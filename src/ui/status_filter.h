#pragma once

#include "ui/approvals_rules.h"

#include <QMap>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QRadioButton;

// The row of status choices over the staged entries, each with the service's count for its status.
class StatusFilter : public QWidget {
    Q_OBJECT
public:
    explicit StatusFilter(QWidget* parent = nullptr);

    // Marks the shown status (absent for all) and writes the counts into the labels.
    void draw(const std::optional<QString>& status, const QMap<QString, qint64>& counts);
    // The keyboard on the chosen status.
    void focusChosen();

Q_SIGNALS:
    // The user chose another status; absent for all statuses.
    void chosen(std::optional<QString> status);

private:
    std::array<QRadioButton*, approvals_rules::filterCount> choices{};
};
