#include "tally/tally_source.h"

#include "tally/tally_xml.h"

TallyHttpSource::TallyHttpSource(TallyClient client, QString company)
    : tally(std::move(client))
    , companyName(std::move(company)) {}

Task<QList<TallyGroup>> TallyHttpSource::groups() {
    const QByteArray reply = co_await tally.request(TallyXml::groupsRequest(companyName));
    co_return co_await offThread([reply] { return TallyXml::parseGroups(reply); });
}

Task<QList<TallyLedger>> TallyHttpSource::ledgers(qint64 afterAlter) {
    const QByteArray reply = co_await tally.request(TallyXml::ledgersRequest(companyName, afterAlter));
    co_return co_await offThread([reply] { return TallyXml::parseLedgers(reply); });
}

Task<QList<TallyLedger>> TallyHttpSource::stockItems() {
    const QByteArray reply = co_await tally.request(TallyXml::stockItemsRequest(companyName));
    co_return co_await offThread([reply] { return TallyXml::parseStockItems(reply); });
}

Task<QList<TallyVoucher>> TallyHttpSource::vouchers(QDate from, QDate to, qint64 afterAlter) {
    const QByteArray reply =
        co_await tally.request(TallyXml::vouchersRequest(companyName, from, to, afterAlter));
    co_return co_await offThread([reply] { return TallyXml::parseVouchers(reply); });
}
