#include "tally/tally_client.h"

#include "common/failures.h"
#include "common/log.h"
#include "common/text.h"
#include "tally/tally_reading.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

const QString TallyClient::companiesRequest = QStringLiteral(
    "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</TYPE>"
    "<ID>KVRCompanies</ID></HEADER>\n"
    "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT></STATICVARIABLES>\n"
    "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVRCompanies\" ISMODIFY=\"No\"><TYPE>Company</TYPE>\n"
    "<FETCH>Name, GUID, StartingFrom, BooksFrom, EndingAt</FETCH></COLLECTION></TDLMESSAGE></TDL>\n"
    "</DESC></BODY></ENVELOPE>");

const QString TallyClient::currentCompanyRequest = QStringLiteral(
    "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Function</TYPE>"
    "<ID>$$CurrentCompany</ID></HEADER>\n"
    "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT></STATICVARIABLES></DESC>"
    "</BODY></ENVELOPE>");

TallyClient::TallyClient(QString address, std::chrono::milliseconds limit, qint64 maxBytes)
    : configuredAddress(std::move(address))
    , limit(limit)
    , maxBytes(maxBytes)
    , http(std::make_unique<HttpClient>(Route::direct)) {}

Task<QByteArray> TallyClient::request(QString envelope) {
    const QUrl url(configuredAddress);
    const QList<HttpHeader> headers{{"Content-Type", "text/xml; charset=utf-8"}};
    ++sent.requests;
    HttpReply reply =
        co_await http->post(url, headers, envelope.toUtf8(), limit, maxBytes, Delivery::atMostOnce);
    sent.bytesRead += reply.body.size();
    if (reply.status != 200) {
        qCInfo(lcTally) << "Tally replied HTTP" << reply.status;
        throw StatusFailure(reply.status, QStringLiteral("Tally replied HTTP %1").arg(reply.status));
    }
    // Repairing tens of MB of UTF-8 is pure work; keep it off the event loop. The work and its result are
    // named locals: g++ 12 destroys a lambda's captures twice when the lambda is a temporary inside the
    // co_await expression.
    // The body is handed over, so that a valid reply comes back as it is instead of being held twice.
    auto decode = [body = std::move(reply.body)]() mutable { return decodeReply(std::move(body)); };
    QByteArray decoded = co_await offThread(tallyReplyThread(), std::move(decode));
    co_return decoded;
}

Task<TallyConnectionResult> TallyClient::test() {
    // The screen that asked may close meanwhile and take this client with it: after a wait nothing here
    // touches the client unless the watch says it is still there.
    const Lifetime::Watch client = lifetime.watch();
    const QString address = configuredAddress;
    TallyConnectionResult result;
    QByteArray companiesReply;
    try {
        companiesReply = co_await request(companiesRequest);
    } catch (const TimeoutFailure&) {
        result.message = QStringLiteral("Tally did not reply within 15 seconds.");
        co_return result;
    } catch (const std::exception& failure) {
        result.message =
            QStringLiteral("Nothing answered at %1. Is Tally open with its HTTP server enabled "
                           "(F1 Help > Settings > Connectivity > Client/Server, port 9000)? (%2)")
                .arg(address, QString::fromUtf8(failure.what()));
        co_return result;
    }

    result.ok = true;
    result.raw = QString::fromUtf8(companiesReply);
    try {
        auto parse = [companiesReply] { return parseCompanies(companiesReply); };
        result.companies = co_await offThread(std::move(parse));
    } catch (const std::exception& failure) {
        result.message =
            QStringLiteral("Could not parse the reply: %1").arg(QString::fromUtf8(failure.what()));
        co_return result;
    }

    if (client.ended()) {
        qCInfo(lcTally) << "active company not read: the connection test was closed";
        co_return result;
    }
    try {
        const QByteArray activeReply = co_await request(currentCompanyRequest);
        result.activeCompany = parseActiveCompany(activeReply);
    } catch (const std::exception& failure) {
        qCInfo(lcTally) << "active company not read:" << failure.what();
    }
    co_return result;
}

QByteArray TallyClient::decodeReply(QByteArray bytes) {
    if (text::isValidUtf8(bytes)) {
        return bytes;
    }
    return text::repairedUtf8(bytes);
}

namespace {

// The bytes at which cleaning may remove something: the start of a reference, a control character other
// than tab, line feed and carriage return, and the lead byte of U+FFFE and U+FFFF. Everything between
// them is copied in runs.
constexpr auto cleaningStops = [] {
    std::array<bool, 256> stops{};
    for (int byte = 0; byte < 0x20; ++byte) {
        stops[static_cast<size_t>(byte)] = byte != '\t' && byte != '\n' && byte != '\r';
    }
    stops['&'] = true;
    stops[0xEF] = true;
    return stops;
}();

// Where the next byte at which cleaning may remove something lies, from position on; size when there is
// none. A reply is almost all plain text, so the search looks at sixteen bytes at a time where the
// processor allows it.
qsizetype nextCleaningStop(const unsigned char* data, qsizetype position, qsizetype size) {
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i highestControl = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i nonCharacterLead = _mm_set1_epi8(static_cast<char>(0xEF));
    for (; position + 16 <= size; position += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + position));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, highestControl), bytes);
        const __m128i kept =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, lineFeed)),
                         _mm_cmpeq_epi8(bytes, carriageReturn));
        const __m128i stops = _mm_or_si128(
            _mm_andnot_si128(kept, control),
            _mm_or_si128(_mm_cmpeq_epi8(bytes, ampersand), _mm_cmpeq_epi8(bytes, nonCharacterLead)));
        const auto mask = static_cast<unsigned int>(_mm_movemask_epi8(stops));
        if (mask != 0) {
            return position + std::countr_zero(mask);
        }
    }
#endif
    while (position < size && !cleaningStops[data[position]]) {
        ++position;
    }
    return position;
}

// Length of the reference "&#N;" for N from 0 to 31 written without leading zeros that starts at
// position, or 0.
qsizetype lowReferenceLength(const unsigned char* data, qsizetype size, qsizetype position) {
    if (position + 3 >= size || data[position + 1] != '#') {
        return 0;
    }
    const unsigned char first = data[position + 2];
    if (first < '0' || first > '9') {
        return 0;
    }
    if (data[position + 3] == ';') {
        return 4;
    }
    const unsigned char second = data[position + 3];
    const bool twoDigits = (first == '1' || first == '2' || first == '3') && second >= '0' &&
                           second <= (first == '3' ? '1' : '9');
    if (twoDigits && position + 4 < size && data[position + 4] == ';') {
        return 5;
    }
    return 0;
}

// How many bytes cleaning removes at a stop: a whole low reference, a raw control character, a whole
// U+FFFE or U+FFFF; 0 for a stop that turns out to be text.
qsizetype removedAt(const unsigned char* data, qsizetype size, qsizetype position) {
    const unsigned char byte = data[position];
    if (byte == '&') {
        return lowReferenceLength(data, size, position);
    }
    if (byte == 0xEF) {
        const bool nonCharacter = position + 2 < size && data[position + 1] == 0xBF &&
                                  (data[position + 2] == 0xBE || data[position + 2] == 0xBF);
        return nonCharacter ? 3 : 0;
    }
    return 1;
}

// Writes what cleaning keeps of the source to the destination and gives its length. Cleaning only ever
// removes, so the destination may be the source itself: what is kept then moves down over what was
// removed, and every decision reads bytes that have not been overwritten yet.
qsizetype cleanInto(const unsigned char* source, qsizetype size, unsigned char* destination) {
    qsizetype written = 0;
    qsizetype position = 0;
    while (position < size) {
        const qsizetype stop = nextCleaningStop(source, position, size);
        if (destination + written != source + position) {
            std::memmove(destination + written, source + position, static_cast<size_t>(stop - position));
        }
        written += stop - position;
        position = stop;
        if (position == size) {
            break;
        }
        const qsizetype removed = removedAt(source, size, position);
        if (removed > 0) {
            position += removed;
        } else {
            destination[written++] = source[position++];
        }
    }
    return written;
}

} // namespace

QByteArray TallyClient::clean(QByteArrayView reply) {
    QByteArray cleaned(reply.size(), Qt::Uninitialized);
    cleaned.truncate(cleanInto(reinterpret_cast<const unsigned char*>(reply.data()), reply.size(),
                               reinterpret_cast<unsigned char*>(cleaned.data())));
    return cleaned;
}

// A reply that its caller still holds is copied and cleaned in one pass; one handed over is cleaned where
// it stands.
void TallyClient::cleanInPlace(QByteArray& reply) {
    if (!reply.isDetached()) {
        reply = clean(reply);
        return;
    }
    auto* data = reinterpret_cast<unsigned char*>(reply.data());
    reply.truncate(cleanInto(data, reply.size(), data));
}

namespace {

enum CompanyChild : std::size_t {
    CompanyGuid,
    CompanyStartingFrom,
    CompanyBooksFrom,
    CompanyEndingAt,
    companyChildCount
};
constexpr tally::TagSet<companyChildCount> companyTags{{"GUID", "STARTINGFROM", "BOOKSFROM", "ENDINGAT"}};

} // namespace

QList<TallyCompany> TallyClient::parseCompanies(QByteArray reply) {
    QList<TallyCompany> companies;
    const auto read = [&companies](const tally::ElementIndex&, std::size_t, const pugi::xml_node& element) {
        const auto found = tally::childElements(element, companyTags);
        TallyCompany company;
        company.name = tally::name(element);
        company.guid = tally::textOr(found[CompanyGuid]);
        company.startingFrom = tally::byRule(found[CompanyStartingFrom], tally::date);
        company.booksFrom = tally::byRule(found[CompanyBooksFrom], tally::date);
        company.endingAt = tally::byRule(found[CompanyEndingAt], tally::date);
        if (!company.name.isEmpty()) {
            companies.append(std::move(company));
        }
    };
    tally::readRecords(std::move(reply), {"COMPANY"}, {"COMPANY", read});
    return companies;
}

bool TallyClient::lists(const QList<TallyCompany>& listed, const TallyCompany& company) {
    return std::any_of(listed.begin(), listed.end(), [&company](const TallyCompany& each) {
        return each.guid == company.guid && each.name == company.name;
    });
}

std::optional<QString> TallyClient::parseActiveCompany(QByteArray reply) {
    const auto parsed = tally::parseReply(std::move(reply), {"RESULT", "CURRENTCOMPANY"});
    pugi::xml_node first;
    for (const char* name : {"RESULT", "CURRENTCOMPANY"}) {
        parsed->index.forEach(name, [&first](std::size_t, const pugi::xml_node& element) {
            if (!first) {
                first = element;
            }
        });
        if (first) {
            break;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    QString active = tally::textOf(first);
    if (active.isEmpty()) {
        return std::nullopt;
    }
    return active;
}
