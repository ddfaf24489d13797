/*
 * Matches party names to the ledgers Tally already holds and has Tally create a ledger only when
 * no key matches. write() checks the name, looks the party up through find(), and sends a create
 * request if nothing is found. The list that find() searches is kept by KnownLedgers and outlives
 * one write, so it has to be dropped after a create and before the next lookup. A party counts as
 * written only with a GUID taken from Tally's own list.
 */
#include "sync/pull_parties.h"

#include "tally/tally_source.h"
#include "tally/tally_xml.h"

#include <QRegularExpression>

namespace {

std::optional<QString> unlessEmpty(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

KnownLedgers::KnownLedgers(TallySource& source)
    : source(source) {}

Task<QList<TallyLedger>> KnownLedgers::all() {
    if (!known) {
        // If the read throws, known stays unset and the next call reads again.
        known = co_await source.ledgers();
    }
    // QCoro 0.8 moves from an lvalue handed to co_return; the list kept must stay.
    QList<TallyLedger> listed = *known;
    co_return listed;
}

PullParties::PullParties(KnownLedgers& ledgers, TallyRequest request, QString company)
    : ledgers(ledgers)
    , request(std::move(request))
    , company(std::move(company)) {}

QString PullParties::key(const QString& name) {
    // Without UseUnicodePropertiesOption, \b takes only ASCII letters, digits and "_" as word characters.
    static const QRegularExpression privateWord(QStringLiteral("\\bprivate\\b"));
    static const QRegularExpression limitedWord(QStringLiteral("\\blimited\\b"));
    static const QRegularExpression neitherLetterNorDigit(QStringLiteral("[^\\p{L}\\p{N}]"));
    QString folded = name.toLower();
    folded.replace(privateWord, QStringLiteral("pvt"));
    folded.replace(limitedWord, QStringLiteral("ltd"));
    // Removed last, since the word boundaries above need the blanks and dots: "ABC Private
    // Limited" becomes "abc pvt ltd" and then "abcpvtltd", which "ABC Pvt. Ltd." gives too.
    folded.remove(neitherLetterNorDigit);
    // Without the fallback, "***" and "--" would share the empty key and pass for one party.
    return folded.isEmpty() ? name.trimmed() : folded;
}

QString PullParties::groupOf(const QString& kind) {
    return kind.trimmed().compare(QLatin1String("Client"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("Sundry Debtors")
               : QStringLiteral("Sundry Creditors");
}

Task<std::optional<TallyLedger>> PullParties::find(QString name) {
    const QString wanted = key(name);
    const QList<TallyLedger> listed = co_await ledgers.all();
    for (const TallyLedger& ledger : listed) {
        if (key(ledger.name) == wanted) {
            co_return ledger;
        }
    }
    co_return std::nullopt;
}

Task<TallyWrite> PullParties::write(QString kind, Json payload) {
    const QString name = pulled::textAt(payload, "name").trimmed();
    // Tally would hold the ledger under the name without those characters, which is another name than the
    // service's: a later entry for this party would then make a second ledger.
    if (TallyXml::storable(name) != name) {
        co_return TallyWrite::refused(QStringLiteral("The name holds characters Tally cannot store"));
    }
    const QString group = groupOf(kind);
    const std::optional<TallyLedger> existing = co_await find(name);
    if (existing) {
        // An entry that comes a second time ends here with the GUID of the ledger it already has,
        // and nothing is sent.
        if (existing->name.compare(name, Qt::CaseInsensitive) == 0 &&
            existing->parent.compare(group, Qt::CaseInsensitive) == 0) {
            co_return TallyWrite::written(existing->guid);
        }
        co_return TallyWrite::refused(QStringLiteral("Tally already has ledger \"%1\"").arg(existing->name));
    }
    const std::optional<QString> phone = unlessEmpty(pulled::textAt(payload, "phone").trimmed());
    const std::optional<QString> email = unlessEmpty(pulled::textAt(payload, "email").trimmed());
    const QString envelope = TallyXml::createLedgerRequest(company, email, name, group, phone);
    const QByteArray reply = co_await request(envelope);
    if (const std::optional<QString> refusal = TallyXml::importRefusal(reply)) {
        co_return TallyWrite::refusedByTally(*refusal);
    }
    // Otherwise find() would search the list read before the create and miss the new ledger.
    ledgers.forget();
    const std::optional<TallyLedger> created = co_await find(name);
    if (created) {
        co_return TallyWrite::written(created->guid);
    }
    // Tally reported no refusal, yet the list read afresh has no ledger of this key, so there is
    // no GUID to return.
    co_return TallyWrite::unfound();
}
