#include "tally/tally_source.h"

#include "tally/tally_xml.h"

TallyHttpSource::TallyHttpSource(TallyClient client, QString company)
    : tally(std::move(client))
    , companyName(std::move(company)) {}

Task<QList<TallyGroup>> TallyHttpSource::groups() {
    const QByteArray reply = co_await tally.request(TallyXml::groupsRequest(companyName));
    auto parse = [reply] { return TallyXml::parseGroups(reply); };
    auto records = co_await offThread(std::move(parse));
    co_return records;
}

Task<QList<TallyLedger>> TallyHttpSource::ledgers(qint64 afterAlter) {
    const QByteArray reply = co_await tally.request(TallyXml::ledgersRequest(companyName, afterAlter));
    auto parse = [reply] { return TallyXml::parseLedgers(reply); };
    auto records = co_await offThread(std::move(parse));
    co_return records;
}

Task<QList<TallyLedger>> TallyHttpSource::stockItems() {
    const QByteArray reply = co_await tally.request(TallyXml::stockItemsRequest(companyName));
    auto parse = [reply] { return TallyXml::parseStockItems(reply); };
    auto records = co_await offThread(std::move(parse));
    co_return records;
}

Task<QList<TallyVoucher>> TallyHttpSource::vouchers(QDate from, QDate to, qint64 afterAlter) {
    const QByteArray reply =
        co_await tally.request(TallyXml::vouchersRequest(companyName, from, to, afterAlter));
    auto parse = [reply] { return TallyXml::parseVouchers(reply); };
    auto records = co_await offThread(std::move(parse));
    co_return records;
}
