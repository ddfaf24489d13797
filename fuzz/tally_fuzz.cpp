// Feeds arbitrary bytes through everything that reads a Tally reply. The readers may refuse a reply only
// with ParseFailure; any other exception, a broken promise of a record, a crash or a sanitizer report is a
// fault.

#include "common/failures.h"
#include "common/text.h"
#include "tally/tally_client.h"
#include "tally/tally_xml.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// The promises that the records make to their readers, whatever the reply held.
void expect(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

bool filled(const std::optional<QString>& text) {
    return !text || !text->isEmpty();
}

void check(const QList<TallyCompany>& companies) {
    for (const TallyCompany& company : companies) {
        expect(!company.name.isEmpty());
        static_cast<void>(company.financialYear());
        expect(!company.syncTo() || company.fyEnd());
    }
}

void check(const std::optional<QString>& activeCompany) {
    expect(filled(activeCompany));
}

void check(const QList<TallyGroup>& groups) {
    for (const TallyGroup& group : groups) {
        expect(!group.guid.isEmpty() && !group.name.isEmpty());
    }
}

void check(const QList<TallyLedger>& ledgers) {
    for (const TallyLedger& ledger : ledgers) {
        expect(!ledger.guid.isEmpty() && !ledger.name.isEmpty());
        expect(filled(ledger.gstin) && filled(ledger.pan) && filled(ledger.phone) && filled(ledger.email) &&
               filled(ledger.address) && filled(ledger.pincode));
    }
}

void check(const QList<TallyVoucher>& vouchers) {
    for (const TallyVoucher& voucher : vouchers) {
        expect(!voucher.guid.isEmpty() && voucher.date.isValid());
        for (const VoucherLine& line : voucher.lines) {
            expect(!line.ledger.isEmpty());
            expect((line.debit > 0 && line.credit == 0) || (line.credit > 0 && line.debit == 0));
        }
        for (const StockLine& line : voucher.stock) {
            expect(!line.item.isEmpty() && !line.ledger.isEmpty());
            expect(line.quantity > 0 && line.amount >= 0);
        }
        for (const auto& [bill, amount] : voucher.againstBills.entries()) {
            expect(!bill.isEmpty() && amount >= 0);
        }
    }
}

template <typename Read>
void readOrRefuse(Read read) {
    try {
        check(read());
    } catch (const ParseFailure&) {
        // A reply that is not XML is refused; that is the documented outcome.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray decoded = TallyClient::decodeReply(raw.toByteArray());
    const QByteArray cleaned = TallyClient::clean(decoded);
    // What the parsers see: well-formed UTF-8 without the characters that cleaning removes.
    expect(text::isValidUtf8(decoded));
    for (const char byte : cleaned) {
        const auto code = static_cast<unsigned char>(byte);
        expect(code >= 0x20 || code == '\t' || code == '\n' || code == '\r');
    }
    expect(!cleaned.contains("\xef\xbf\xbe") && !cleaned.contains("\xef\xbf\xbf"));
    // The byte loop of clean does what the two expressions that define it do, one after the other.
    static const QRegularExpression lowReference(QStringLiteral("&#(?:[0-9]|1[0-9]|2[0-9]|3[01]);"));
    static const QRegularExpression removedCharacter(
        QStringLiteral("[\\x00-\\x08\\x0B\\x0C\\x0E-\\x1F\\x{FFFE}\\x{FFFF}]"));
    // A leading byte order mark is text here too; QString::fromUtf8 would drop it.
    QStringDecoder keepingTheMark(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString byExpressions = keepingTheMark(decoded);
    byExpressions.remove(lowReference).remove(removedCharacter);
    expect(byExpressions.toUtf8() == cleaned);
    for (const QByteArray& reply : {decoded, raw.toByteArray()}) {
        readOrRefuse([&] { return TallyClient::parseCompanies(reply); });
        readOrRefuse([&] { return TallyClient::parseActiveCompany(reply); });
        readOrRefuse([&] { return TallyXml::parseGroups(reply); });
        readOrRefuse([&] { return TallyXml::parseLedgers(reply); });
        readOrRefuse([&] { return TallyXml::parseStockItems(reply); });
        readOrRefuse([&] { return TallyXml::parseVouchers(reply); });
        readOrRefuse([&] { return TallyXml::importRefusal(reply); });
    }
    return 0;
}
