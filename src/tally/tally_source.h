#pragma once

#include "common/task.h"
#include "tally/tally_client.h"
#include "tally/tally_models.h"

#include <QDate>
#include <QList>
#include <QString>

// How the sync engine and the write-back read one Tally company.
class TallySource {
public:
    TallySource() = default;
    virtual ~TallySource() = default;
    TallySource(const TallySource&) = delete;
    TallySource& operator=(const TallySource&) = delete;

    [[nodiscard]] virtual Task<QList<TallyGroup>> groups() = 0;
    [[nodiscard]] virtual Task<QList<TallyLedger>> ledgers(qint64 afterAlter = 0) = 0;
    [[nodiscard]] virtual Task<QList<TallyLedger>> stockItems() = 0;
    [[nodiscard]] virtual Task<QList<TallyVoucher>> vouchers(QDate from, QDate to, qint64 afterAlter = 0) = 0;
};

// Each operation sends one export request through the client and parses the reply off the main thread,
// so that a reply of tens of MB never stalls the event loop. Failures reach the caller unchanged.
class TallyHttpSource final : public TallySource {
public:
    TallyHttpSource(TallyClient client, QString company);

    [[nodiscard]] TallyClient& client() { return tally; }
    [[nodiscard]] const QString& company() const { return companyName; }

    [[nodiscard]] Task<QList<TallyGroup>> groups() override;
    [[nodiscard]] Task<QList<TallyLedger>> ledgers(qint64 afterAlter = 0) override;
    [[nodiscard]] Task<QList<TallyLedger>> stockItems() override;
    [[nodiscard]] Task<QList<TallyVoucher>> vouchers(QDate from, QDate to, qint64 afterAlter = 0) override;

private:
    TallyClient tally;
    QString companyName;
};
