#pragma once

#include "api/kovra_json.h"
#include "common/task.h"
#include "tally/tally_models.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

// Sends one import envelope to Tally and completes with its reply.
using TallyRequest = std::function<Task<QByteArray>(QString)>;

// What one pulled entry came to in Tally, before the service hears of it: written (with the identity of
// the Tally object), refused (with the reason), or kept back with a result that is not reported, so that
// the entry stays on the service for a later run.
struct TallyWrite {
    enum class Outcome { written, refused, kept };

    Outcome outcome = Outcome::kept;
    QString text; // the refusal, or the result of an entry kept back
    std::optional<QString> tallyGuid;
    std::optional<qint64> alterId;

    [[nodiscard]] static TallyWrite written(QString guid, std::optional<qint64> alterId = std::nullopt);
    [[nodiscard]] static TallyWrite refused(QString reason);
    [[nodiscard]] static TallyWrite kept(QString result);
    // Tally took the object but did not list it when asked again: it is reported by a later run.
    [[nodiscard]] static TallyWrite unfound();
};

// Readers of the payload of an entry made on the service for Tally. The service writes its values loosely
// (1500, "1500.00"), so every value is read as its text.
namespace pulled {

// The member's text; empty when it is missing or null.
[[nodiscard]] QString textAt(const Json& object, std::string_view key);

// The text as a decimal amount rounded to whole paise, the amount Tally will hold; 0 when it is not a
// finite number.
[[nodiscard]] double amountOf(const QString& text);

// A calendar date written yyyy-MM-dd and nothing else; absent otherwise. A time of day or a zone would
// leave open which calendar day Tally should hold.
[[nodiscard]] std::optional<QDate> isoDate(const QString& text);

// "[KVR:<entry id>]": the tag that makes a written voucher recognisable in Tally.
[[nodiscard]] QString tagOf(const QString& entryId);

// The narration to write: the given one, a space and the tag, trimmed.
[[nodiscard]] QString narrationWith(const QString& narration, const QString& tag);

// The invoices to settle from "notes"."allocations", in the order first named, each with an amount above
// zero; a later allocation of the same invoice replaces the amount. Throws FormatFailure when
// "allocations" is there but not a list: such a payload is not the service's.
[[nodiscard]] BillAmounts billsOf(const Json& payload);

} // namespace pulled
