/*
 * Reads the service's loosely shaped branch rows in one pass: a row is first tested for an
 * inactive mark, then searched for a name and an id under several spellings through pick, and
 * skipped when either is lacking.
 */
#include "branches.h"

#include <algorithm>
#include <array>

namespace {

// Written in lower case because statusOf lowers its text before the comparison; a mark with a
// capital letter would match nothing.
const std::array<QString, 4> inactiveMarks{QStringLiteral("0"), QStringLiteral("false"),
                                           QStringLiteral("inactive"), QStringLiteral("disabled")};

bool present(const Json& value) {
    return !value.is_null();
}

// A "status" that is not null decides alone, even when "is_active" disagrees. A row with neither
// gives an empty text, which equals no mark, so it counts as active.
QString statusOf(const Json& row) {
    const Json& status = kovra_json::member(row, "status");
    if (present(status)) {
        return kovra_json::textOf(status).toLower();
    }
    const Json& active = kovra_json::member(row, "is_active");
    if (present(active)) {
        return kovra_json::textOf(active).toLower();
    }
    return {};
}

} // namespace

QString Branch::idText() const {
    return kovra_json::textOf(id);
}

std::optional<Json> pick(const Json& row, const QStringList& keys) {
    for (const QString& key : keys) {
        const Json& value = kovra_json::member(row, key.toStdString());
        if (present(value) && !kovra_json::textOf(value).trimmed().isEmpty()) {
            return value;
        }
    }
    return std::nullopt;
}

QList<Branch> parseBranches(const QList<Json>& rows) {
    static const QStringList nameKeys{QStringLiteral("branch_name"), QStringLiteral("branchName"),
                                      QStringLiteral("name")};
    static const QStringList idKeys{QStringLiteral("branch_id"), QStringLiteral("branchId"),
                                    QStringLiteral("idBranch"), QStringLiteral("id")};
    QList<Branch> branches;
    for (const Json& row : rows) {
        if (std::find(inactiveMarks.begin(), inactiveMarks.end(), statusOf(row)) != inactiveMarks.end()) {
            continue;
        }
        const std::optional<Json> name = pick(row, nameKeys);
        const std::optional<Json> id = pick(row, idKeys);
        if (!name || !id) {
            continue;
        }
        // An id sent as the text "12" is stored as the integer 12, so it equals one sent as a
        // number.
        const std::optional<qint64> number = kovra_json::parsedInt(*id);
        branches.append(Branch{number ? Json(*number) : *id, kovra_json::textOf(*name)});
    }
    return branches;
}
