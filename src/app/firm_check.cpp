/*
 * Brings both names to one normal form and compares the results, giving nothing on a match and a
 * sentence with the names as they were given otherwise.
 */
#include "app/firm_check.h"

namespace firm_check {

const QRegularExpression& years() {
    // Built once, on the first call, and shared by every later one.
    static const QRegularExpression expression(
        QStringLiteral(R"((\s*-?\s*\((from\s+\d{1,2}-[a-z]{3}-\d{2,4}|\d{2,4}-\d{2,4})\))+\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

QString plain(const QString& name) {
    QString text = name;
    const QRegularExpressionMatch suffix = years().match(text);
    if (suffix.hasMatch()) {
        // The suffix goes before the case and spacing are evened out: "A.B. Traders - (2023-24)"
        // is cut to "A.B. Traders" and ends as "a b traders".
        text.remove(suffix.capturedStart(), suffix.capturedLength());
    }
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    return text.simplified().toLower();
}

std::optional<QString> nameProblem(const std::optional<QString>& firmName, const QString& companyName) {
    if (!firmName) {
        return QStringLiteral(
            "Kovra did not give the firm name at sign-in, so the company cannot be checked.");
    }
    if (plain(*firmName) == plain(companyName)) {
        return std::nullopt;
    }
    return QStringLiteral("Tally company \"%1\" does not match your Kovra firm \"%2\".")
        .arg(companyName, *firmName);
}

} // namespace firm_check
