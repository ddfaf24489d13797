#include "tally/tally_client.h"

#include "common/failures.h"
#include "common/log.h"
#include "common/text.h"
#include "tally/tally_reading.h"

#include <QUrl>

#include <array>
#include <cstring>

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
    , http(std::make_unique<HttpClient>()) {}

Task<QByteArray> TallyClient::request(QString envelope) {
    const QUrl url(configuredAddress);
    const QList<HttpHeader> headers{{"Content-Type", "text/xml; charset=utf-8"}};
    ++sent.requests;
    const HttpReply reply = co_await http->post(url, headers, envelope.toUtf8(), limit, maxBytes);
    sent.bytesRead += reply.body.size();
    if (reply.status != 200) {
        qCInfo(lcTally) << "Tally replied HTTP" << reply.status;
        throw StatusFailure(reply.status, QStringLiteral("Tally replied HTTP %1").arg(reply.status));
    }
    // Repairing tens of MB of UTF-8 is pure work; keep it off the event loop. The work and its result are
    // named locals: g++ 12 destroys a lambda's captures twice when the lambda is a temporary inside the
    // co_await expression.
    auto decode = [body = reply.body] { return decodeReply(body); };
    QByteArray decoded = co_await offThread(std::move(decode));
    co_return decoded;
}

Task<TallyConnectionResult> TallyClient::test() {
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
                .arg(configuredAddress, QString::fromUtf8(failure.what()));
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

    try {
        const QByteArray activeReply = co_await request(currentCompanyRequest);
        result.activeCompany = parseActiveCompany(activeReply);
    } catch (const std::exception& failure) {
        qCInfo(lcTally) << "active company not read:" << failure.what();
    }
    co_return result;
}

QByteArray TallyClient::decodeReply(QByteArrayView bytes) {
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

} // namespace

QByteArray TallyClient::clean(QByteArrayView reply) {
    const auto* data = reinterpret_cast<const unsigned char*>(reply.data());
    const qsizetype size = reply.size();
    QByteArray cleaned(size, Qt::Uninitialized);
    char* out = cleaned.data();
    qsizetype written = 0;
    qsizetype position = 0;
    while (position < size) {
        qsizetype run = position;
        while (run < size && !cleaningStops[data[run]]) {
            ++run;
        }
        std::memcpy(out + written, data + position, static_cast<size_t>(run - position));
        written += run - position;
        position = run;
        if (position == size) {
            break;
        }
        const unsigned char byte = data[position];
        qsizetype removed = 0;
        if (byte == '&') {
            removed = lowReferenceLength(data, size, position);
        } else if (byte == 0xEF) {
            const bool nonCharacter = position + 2 < size && data[position + 1] == 0xBF &&
                                      (data[position + 2] == 0xBE || data[position + 2] == 0xBF);
            removed = nonCharacter ? 3 : 0;
        } else {
            removed = 1;
        }
        if (removed > 0) {
            position += removed;
        } else {
            out[written++] = static_cast<char>(byte);
            ++position;
        }
    }
    cleaned.truncate(written);
    return cleaned;
}

QList<TallyCompany> TallyClient::parseCompanies(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    QList<TallyCompany> companies;
    tally::forEachElement(parsed->document, "COMPANY", [&companies](const pugi::xml_node& element) {
        TallyCompany company;
        company.name = tally::name(element);
        company.guid = tally::child(element, "GUID").value_or(QString());
        company.startingFrom = tally::date(tally::child(element, "STARTINGFROM"));
        company.booksFrom = tally::date(tally::child(element, "BOOKSFROM"));
        company.endingAt = tally::date(tally::child(element, "ENDINGAT"));
        if (!company.name.isEmpty()) {
            companies.append(std::move(company));
        }
    });
    return companies;
}

std::optional<QString> TallyClient::parseActiveCompany(QByteArrayView reply) {
    const auto parsed = tally::parseReply(reply);
    pugi::xml_node first;
    for (const char* name : {"RESULT", "CURRENTCOMPANY"}) {
        tally::forEachElement(parsed->document, name, [&first](const pugi::xml_node& element) {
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
