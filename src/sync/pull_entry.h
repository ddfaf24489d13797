#pragma once

#include "api/kovra_json.h"
#include "common/task.h"
#include "tally/tally_models.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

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
    // The refusal rests on what Tally holds or answered (a missing ledger or bill, Tally's own refusal).
    // Such a refusal is only true while the company is open in Tally: a company closed meanwhile reads as
    // holding nothing and refuses every import.
    bool restsOnTally = false;

    [[nodiscard]] static TallyWrite written(QString guid, std::optional<qint64> alterId = std::nullopt);
    [[nodiscard]] static TallyWrite refused(QString reason);
    [[nodiscard]] static TallyWrite refusedByTally(QString reason);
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
// finite number of paise within the largest amount Tally's books can mean.
[[nodiscard]] double amountOf(const QString& text);

// Why the entry's id cannot go into a narration tag, or absent when it can. The tag is found again only
// when Tally keeps the id exactly as written, so an id is a plain token of letters, digits, '-' and '_'.
[[nodiscard]] std::optional<QString> idRefusal(const QString& entryId);

// Whether the kind names a party to create (a Client or a Vendor), in any case.
[[nodiscard]] bool isPartyKind(const QString& kind);

// The kind as Tally spells the voucher type: Tally compares type names without regard to case or outer
// blanks, so "receipt" is its "Receipt". The spelling of the vouchers Tally already holds wins, then that
// of Tally's own types; a type Tally has never shown is written as it came, trimmed.
[[nodiscard]] QString tallyKind(const QString& kind, const QStringList& typesInTally);

// A calendar date written yyyy-MM-dd and nothing else; absent otherwise. A time of day or a zone would
// leave open which calendar day Tally should hold.
[[nodiscard]] std::optional<QDate> isoDate(const QString& text);

// "[KVR:<entry id>]": the tag that makes a written voucher recognisable in Tally.
[[nodiscard]] QString tagOf(const QString& entryId);

// The narration to write: the given one, a space and the tag, trimmed.
[[nodiscard]] QString narrationWith(const QString& narration, const QString& tag);

// The invoices to settle from "notes"."allocations", in the order first named, each with an amount above
// zero; a later allocation of the same invoice replaces the amount. Throws FormatFailure when
// "allocations" is there but not a list: the entry cannot be written as the service meant it.
[[nodiscard]] BillAmounts billsOf(const Json& payload);

} // namespace pulled
