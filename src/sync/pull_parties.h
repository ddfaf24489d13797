#pragma once

#include "api/kovra_json.h"
#include "common/task.h"
#include "sync/pull_entry.h"
#include "tally/tally_models.h"

#include <QList>
#include <QString>

#include <optional>

class TallySource;

// The company's ledgers as one write-back run knows them: read from Tally once, and again only after the
// run created a ledger, so that the entries after it find the new party.
class KnownLedgers {
public:
    explicit KnownLedgers(TallySource& source);

    // Every ledger of the company in Tally's order; read when not known.
    [[nodiscard]] Task<QList<TallyLedger>> all();
    // Tally holds a ledger that the list does not: the next call reads them again.
    void forget() { known.reset(); }

private:
    TallySource& source;
    std::optional<QList<TallyLedger>> known;
};

// The party ledgers (clients and vendors) that the service asks Tally to hold. Party names from the
// service are matched to Tally's ledgers by their key, so that the service's "ABC Private Limited" is
// Tally's "ABC Pvt. Ltd." and no second ledger is made for the same party.
class PullParties {
public:
    PullParties(KnownLedgers& ledgers, TallyRequest request, QString company);

    // The comparison key of a ledger or party name: in lower case, the whole words "private" and "limited"
    // shortened to "pvt" and "ltd", then only its letters and digits; the trimmed name when nothing is left.
    [[nodiscard]] static QString key(const QString& name);
    // "Sundry Debtors" for a Client, "Sundry Creditors" for anything else (a Vendor).
    [[nodiscard]] static QString groupOf(const QString& kind);

    // Finds the party of the entry in Tally, or creates it under its kind's group. A ledger of the same key
    // under another spelling or group is refused rather than taken, since vouchers would then go to a
    // ledger that nobody chose.
    [[nodiscard]] Task<TallyWrite> write(QString kind, Json payload);

private:
    // The first ledger, in Tally's order, whose name has the key of this name.
    [[nodiscard]] Task<std::optional<TallyLedger>> find(QString name);

    KnownLedgers& ledgers;
    TallyRequest request;
    QString company;
};
