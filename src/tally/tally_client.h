#pragma once

#include "common/http_client.h"
#include "common/lifetime.h"
#include "common/task.h"
#include "tally/tally_models.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// The outcome of the connection test. It succeeded when ok is true and message is absent.
struct TallyConnectionResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> activeCompany;
    QList<TallyCompany> companies;
    QString raw;
};

// The only way to Tally's HTTP server: one envelope per POST to the configured address, each on a fresh
// connection that is closed after its reply. Tally may take an import and close the connection before it
// answers; over a kept-open connection the transport would then send the import again, and Tally would hold
// it twice.
// Reply texts are handed around as UTF-8 bytes: decodeReply has already replaced malformed sequences.
class TallyClient {
public:
    static constexpr std::chrono::milliseconds defaultLimit{15000};
    // Tally's largest replies, a month of a busy company's vouchers, are tens of MB; a reply past this
    // would only exhaust the agent's memory.
    static constexpr qint64 defaultMaxBytes = qint64(1) << 30;

    explicit TallyClient(QString address, std::chrono::milliseconds limit = defaultLimit,
                         qint64 maxBytes = defaultMaxBytes);

    [[nodiscard]] const QString& address() const { return configuredAddress; }

    // What this client has asked of Tally: requests sent and reply bytes received, for measuring how much
    // a run costs Tally.
    struct Traffic {
        qint64 requests = 0;
        qint64 bytesRead = 0;
    };
    [[nodiscard]] const Traffic& traffic() const { return sent; }

    // Sends the envelope and completes with the decoded reply. Throws TimeoutFailure, StatusFailure
    // ("Tally replied HTTP <status>"), OversizeFailure or NetworkFailure.
    [[nodiscard]] Task<QByteArray> request(QString envelope);

    // Lists the open companies and names the active one. Never throws. A client that goes while it waits
    // ends it: the result then says that nothing answered, or leaves the active company absent.
    [[nodiscard]] Task<TallyConnectionResult> test();

    [[nodiscard]] static QByteArray decodeReply(QByteArray bytes);
    [[nodiscard]] static QByteArray clean(QByteArrayView reply);
    // The same cleaning done in the reply's own buffer when nobody else holds it, so that a large reply is
    // not held twice.
    static void cleanInPlace(QByteArray& reply);
    // Both throw ParseFailure when the cleaned reply is not well-formed XML.
    [[nodiscard]] static QList<TallyCompany> parseCompanies(QByteArray reply);
    [[nodiscard]] static std::optional<QString> parseActiveCompany(QByteArray reply);
    // Whether the companies Tally listed open hold this one, by the same GUID and name.
    [[nodiscard]] static bool lists(const QList<TallyCompany>& listed, const TallyCompany& company);

    static const QString companiesRequest;
    static const QString currentCompanyRequest;

private:
    QString configuredAddress;
    std::chrono::milliseconds limit;
    qint64 maxBytes;
    std::unique_ptr<HttpClient> http;
    Traffic sent;
    Lifetime lifetime;
};
