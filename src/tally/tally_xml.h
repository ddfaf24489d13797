#pragma once

#include "tally/tally_models.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// Tally's XML: the collection export envelopes, their parsers, the import envelopes and the reading of
// an import reply. Parsers take the reply as UTF-8 text and throw ParseFailure only when the cleaned
// reply is not well-formed XML; everything else in a reply is tolerated.
class TallyXml {
public:
    TallyXml() = delete;

    static const QString groupsFetch;
    static const QString ledgersFetch;
    static const QString stockItemsFetch;
    static const QString vouchersFetch;

    [[nodiscard]] static QString collection(const QString& company, const QString& fetch, const QString& id,
                                            const QString& type, qint64 afterAlter = 0,
                                            std::optional<QDate> from = std::nullopt,
                                            std::optional<QDate> to = std::nullopt);
    [[nodiscard]] static QString groupsRequest(const QString& company);
    [[nodiscard]] static QString ledgersRequest(const QString& company, qint64 afterAlter);
    [[nodiscard]] static QString stockItemsRequest(const QString& company);
    [[nodiscard]] static QString vouchersRequest(const QString& company, QDate from, QDate to,
                                                 qint64 afterAlter);

    // The text as XML element or attribute content: without the characters XML cannot carry (see
    // storable), and with & < > " escaped.
    [[nodiscard]] static QString esc(const QString& value);
    // The text without the characters that XML 1.0 cannot carry at all, not even as a reference: C0
    // controls other than tab, line feed and carriage return, U+FFFE, U+FFFF and lone surrogates.
    [[nodiscard]] static QString storable(const QString& value);
    [[nodiscard]] static QString tdlDate(QDate date);
    [[nodiscard]] static QString ymd(QDate date);

    [[nodiscard]] static QList<TallyGroup> parseGroups(QByteArray reply);
    [[nodiscard]] static QList<TallyLedger> parseLedgers(QByteArray reply);
    [[nodiscard]] static QList<TallyLedger> parseStockItems(QByteArray reply);
    [[nodiscard]] static QList<TallyVoucher> parseVouchers(QByteArray reply);

    // A receipt or payment between a party and a cash or bank ledger, settling the named bills.
    [[nodiscard]] static QString createVoucherRequest(const QString& company, const BillAmounts& bills,
                                                      QDate date, const QString& money,
                                                      const QString& narration, const QString& party,
                                                      double amount, const QString& type);
    // A party ledger under the given group.
    [[nodiscard]] static QString createLedgerRequest(const QString& company,
                                                     const std::optional<QString>& email, const QString& name,
                                                     const QString& parent,
                                                     const std::optional<QString>& mobile);
    // Nothing when Tally created the object, else the text of its refusal. Throws ParseFailure when the
    // reply is not XML.
    [[nodiscard]] static std::optional<QString> importRefusal(QByteArray reply);
};
