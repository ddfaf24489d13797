#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// Whether a Tally company belongs to the firm that signed in: the two names are compared in a normal form
// that ignores case, full stops, spacing and the year suffixes Tally companies often carry.
namespace firm_check {

// One or more "(2023-24)", "(2023-2024)" or "(from 1-Apr-2023)" suffixes at the end of a name.
[[nodiscard]] const QRegularExpression& years();

[[nodiscard]] QString plain(const QString& name);

// Absent when the company belongs to the firm; otherwise the sentence that says why not.
[[nodiscard]] std::optional<QString> nameProblem(const std::optional<QString>& firmName,
                                                 const QString& companyName);

} // namespace firm_check
