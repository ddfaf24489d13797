#include "tally/tally_source.h"

#include "tally/tally_xml.h"

#include <type_traits>
#include <utility>

namespace {

// Parses the reply on the thread of Tally's replies, off the main thread. The reply is handed over whole, so
// that the parser cleans and reads it in its own buffer and frees it with the document once the records are
// made: the reply is never held twice, and nothing of it outlives the parse.
template <typename Parse>
auto parsedOffThread(QByteArray reply, Parse parse) -> Task<std::invoke_result_t<Parse, QByteArray>> {
    auto work = [reply = std::move(reply), parse]() mutable { return parse(std::move(reply)); };
    auto records = co_await offThread(tallyReplyThread(), std::move(work));
    co_return records;
}

} // namespace

TallyHttpSource::TallyHttpSource(TallyClient client, QString company)
    : tally(std::move(client))
    , companyName(std::move(company)) {}

Task<QList<TallyGroup>> TallyHttpSource::groups() {
    QByteArray reply = co_await tally.request(TallyXml::groupsRequest(companyName));
    auto records = co_await parsedOffThread(std::move(reply), &TallyXml::parseGroups);
    co_return records;
}

Task<QList<TallyLedger>> TallyHttpSource::ledgers(qint64 afterAlter) {
    QByteArray reply = co_await tally.request(TallyXml::ledgersRequest(companyName, afterAlter));
    auto records = co_await parsedOffThread(std::move(reply), &TallyXml::parseLedgers);
    co_return records;
}

Task<QList<TallyLedger>> TallyHttpSource::stockItems() {
    QByteArray reply = co_await tally.request(TallyXml::stockItemsRequest(companyName));
    auto records = co_await parsedOffThread(std::move(reply), &TallyXml::parseStockItems);
    co_return records;
}

Task<QList<TallyVoucher>> TallyHttpSource::vouchers(QDate from, QDate to, qint64 afterAlter) {
    QByteArray reply = co_await tally.request(TallyXml::vouchersRequest(companyName, from, to, afterAlter));
    auto records = co_await parsedOffThread(std::move(reply), &TallyXml::parseVouchers);
    co_return records;
}
