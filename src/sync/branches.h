#pragma once

#include "api/kovra_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One active branch of the firm. The id is an integer when the service's value reads as one, otherwise the
// value exactly as the service sent it (a code of letters, say).
struct Branch {
    Json id;
    QString name;

    // The id as the branch choice stores it: "12" for 12, the code itself for a text code.
    [[nodiscard]] QString idText() const;

    bool operator==(const Branch&) const = default;
};

// The service's branch rows name their fields in several ways and mark inactive branches in several ways;
// this turns whatever rows it gives into the active branches, in row order. Rows it cannot use are dropped.
[[nodiscard]] QList<Branch> parseBranches(const QList<Json>& rows);

// The row's value under the first key whose value is present and not blank, as it stood in the row.
[[nodiscard]] std::optional<Json> pick(const Json& row, const QStringList& keys);
