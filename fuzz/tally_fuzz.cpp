// Feeds arbitrary bytes through everything that reads a Tally reply. The readers may refuse a reply only
// with ParseFailure; any other exception, a crash or a sanitizer report is a fault.

#include "common/failures.h"
#include "common/text.h"
#include "tally/tally_client.h"
#include "tally/tally_xml.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

namespace {

template <typename Read>
void readOrRefuse(Read read) {
    try {
        static_cast<void>(read());
    } catch (const ParseFailure&) {
        // A reply that is not XML is refused; that is the documented outcome.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray decoded = TallyClient::decodeReply(raw);
    const QByteArray cleaned = TallyClient::clean(decoded);
    // What the parsers see: well-formed UTF-8 without the characters that cleaning removes.
    if (!text::isValidUtf8(decoded)) {
        __builtin_trap();
    }
    for (const char byte : cleaned) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x20 && code != '\t' && code != '\n' && code != '\r') {
            __builtin_trap();
        }
    }
    if (cleaned.contains("\xef\xbf\xbe") || cleaned.contains("\xef\xbf\xbf")) {
        __builtin_trap();
    }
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
