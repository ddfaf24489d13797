#include "api/kovra_api.h"

#include "common/failures.h"
#include "common/log.h"
#include "common/text.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <array>
#include <vector>

using kovra_json::member;
using kovra_json::textOf;

namespace {

// Replies of exactly this size (262144 bytes) or more go to the worker; smaller ones are decoded
// in place.
constexpr qsizetype offThreadBytes = 256 * 1024;

const QByteArray jsonContentType = QByteArrayLiteral("application/json; charset=UTF-8");

QString expiredText() {
    return QStringLiteral("Your session has expired. Sign in again.");
}

// A reply's body as an envelope, and whether it was one: a body that is not stands in as an ordinary
// failure, yet says nothing from the service.
struct Decoded {
    Json envelope;
    bool wasEnvelope = false;
};

Decoded decodedBody(int httpStatus, QByteArrayView body) {
    if (std::optional<Json> envelope = kovra_json::parseObject(body)) {
        return {std::move(*envelope), true};
    }
    Json failed = Json::object();
    failed["status"] = 0;
    failed["message"] =
        QStringLiteral("Unexpected reply from the server (HTTP %1)").arg(httpStatus).toStdString();
    return {std::move(failed), false};
}

// Large replies (a year of invoices, say) are parsed on a worker thread so that the event loop keeps
// turning; small ones are not worth the hop.
Task<Decoded> decodedReply(HttpReply reply) {
    if (reply.body.size() < offThreadBytes) {
        co_return decodedBody(reply.status, reply.body);
    }
    // Named first: g++ 12 mishandles a capturing temporary inside a co_await expression.
    auto work = [status = reply.status, body = std::move(reply.body)] { return decodedBody(status, body); };
    co_return co_await offThread(std::move(work));
}

// A token goes back into a header of every call; one holding control characters could smuggle in
// headers of its own, so it is not taken.
bool isUsableToken(const QString& candidate) {
    if (candidate.isEmpty()) {
        return false;
    }
    // A token such as "ab\r\ncd" is refused at the carriage return, before it can end the header
    // line early.
    for (const QChar character : candidate) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}

// A large reply is read off the main thread, and its client may go meanwhile (a new sign-in replaces
// it): then the call ends as a call whose client went during the exchange does, touching nothing of it.
void throwWhenGone(const Lifetime::Watch& client) {
    if (client.ended()) {
        throw NetworkFailure(cancelledText());
    }
}

} // namespace

KovraApi::KovraApi(QString baseUrl, std::unique_ptr<HttpClient> client)
    : base(std::move(baseUrl))
    , http(std::move(client)) {}

bool KovraApi::mayApprove() const {
    if (!userRole) {
        return true;
    }
    // find already trimmed the role when it was read, so lowering the case is all that is needed
    // before comparing: "Owner" and "PARTNER" both match, but the whole text must be equal.
    const QString lowered = userRole->toLower();
    return lowered == QLatin1String("owner") || lowered == QLatin1String("partner");
}

void KovraApi::signOut() {
    token.reset();
    endedBy.reset();
}

// The path must bring its own leading slash, since none is added: a base ending in "/api//" with
// "/ca/login" ends in "/api/ca/login".
QUrl KovraApi::uri(const QString& path) const {
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString joined = base;
    joined.remove(trailingSlashes);
    return QUrl(joined + path);
}

std::optional<QString> KovraApi::addressRefusal(const QUrl& address) {
    if (address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        return std::nullopt;
    }
    const QString host = address.host();
    const QHostAddress numeric(host);
    const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                          (!numeric.isNull() && numeric.isLoopback());
    if (address.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && loopback) {
        return std::nullopt;
    }
    return QStringLiteral("The service address must start with https://");
}

Task<> KovraApi::login(QString username, QString password, std::chrono::milliseconds limit, qint64 maxBytes) {
    // The password and then the session travel in every request: never in clear over a network.
    if (const std::optional<QString> refusal = addressRefusal(QUrl(base))) {
        throw ApiException(*refusal);
    }
    const Lifetime::Watch client = lifetime.watch();
    const QList<HttpHeader> headers{{"Content-Type", jsonContentType}};
    const QUrl url = uri(QStringLiteral("/ca/login"));
    // Each sign-in opens a session on the service.
    HttpReply reply =
        co_await http->post(url, headers, kovra_json::serialized(signInBody(username, password)), limit,
                            maxBytes, Delivery::atMostOnce);
    const int status = reply.status;
    const Json envelope = (co_await decodedReply(std::move(reply))).envelope;
    throwWhenGone(client);
    qCDebug(lcApi).noquote() << "sign-in answered HTTP" << status;
    SignIn signIn = readSignIn(status, envelope);
    token = std::move(signIn.sessionToken);
    endedBy.reset();
    firm = std::move(signIn.firmName);
    userRole = std::move(signIn.role);
    billingAccount = signIn.accountId;
}

Task<Json> KovraApi::post(QString path, Json body, std::chrono::milliseconds limit, qint64 maxBytes,
                          Delivery delivery) {
    if (!token) {
        throw ApiException(QStringLiteral("Not signed in"), true);
    }
    const Lifetime::Watch client = lifetime.watch();
    const QList<HttpHeader> headers{{"Content-Type", jsonContentType}, {"X-Session-Token", token->toUtf8()}};
    const QUrl url = uri(path);
    HttpReply reply =
        co_await http->post(url, headers, kovra_json::serialized(body), limit, maxBytes, delivery);
    const int status = reply.status;
    const qsizetype size = reply.body.size();
    Decoded decoded = co_await decodedReply(std::move(reply));
    throwWhenGone(client);
    qCDebug(lcApi).noquote() << "POST" << path << "answered HTTP" << status << "with" << size << "bytes";
    if (endsSession(status, decoded.envelope)) {
        token.reset();
        endedBy.emplace(expiredText(), true);
        throw *endedBy;
    }
    if (const std::optional<QString> failure = failureOf(status, decoded.envelope)) {
        ApiException refusal(*failure,
                             ApiException::Reply{.httpStatus = status, .envelope = decoded.wasEnvelope});
        if (refusal.unanswered()) {
            ++unanswered;
        }
        throw refusal;
    }
    co_return std::move(decoded.envelope);
}

Task<Json> KovraApi::postOnce(QString path, Json body) {
    return post(std::move(path), std::move(body), serviceLimit, replyMaxBytes, Delivery::atMostOnce);
}

Task<QList<Json>> KovraApi::postForRows(QString path, Json body, Delivery delivery) {
    Json envelope = co_await post(std::move(path), std::move(body), serviceLimit, replyMaxBytes, delivery);
    co_return rows(std::move(envelope), "rs0");
}

Json KovraApi::signInBody(const QString& username, const QString& password) {
    Json body = Json::object();
    body["username"] = kovra_json::jsonText(username);
    body["password"] = kovra_json::jsonText(password);
    body["mode"] = "app";
    return body;
}

Json KovraApi::decode(int httpStatus, QByteArrayView body) {
    return decodedBody(httpStatus, body).envelope;
}

bool KovraApi::endsSession(int httpStatus, const Json& envelope) {
    const Json& message = member(envelope, "message");
    // The type is tested first because get_ref throws on a value that is not a string. The text
    // must match exactly, and it ends the session whatever the HTTP status is.
    return httpStatus == 401 ||
           (message.is_string() && message.get_ref<const std::string&>() == "Invalid Session");
}

std::optional<QString> KovraApi::failureOf(int httpStatus, const Json& envelope) {
    const Json& status = member(envelope, "status");
    // The envelope decides, not the HTTP code, which merely fills the fallback text below. The
    // number 1 is success; the text "1", true or a missing status is a failure.
    if (status.is_number() && status == 1) {
        return std::nullopt;
    }
    return failureMessage(envelope).value_or(QStringLiteral("Request failed (HTTP %1)").arg(httpStatus));
}

std::optional<QString> KovraApi::failureMessage(const Json& node) {
    std::optional<QString> message = kovra_json::optionalText(member(node, "message"));
    // A message of 300 characters stays whole; one of 301 is cut to at most 299 to leave room for
    // the ellipsis.
    if (message && message->size() > longestMessage) {
        *message = text::truncated(*message, longestMessage - 1) + QChar(0x2026);
    }
    return message;
}

SignIn KovraApi::readSignIn(int httpStatus, const Json& envelope) {
    const Json& status = member(envelope, "status");
    const Json& sessionToken = member(envelope, "sessionToken");
    // Stricter than post, as HTTP 200 is required too. The is_string test has to precede textOf,
    // which would turn a missing token into the usable-looking text "null".
    if (httpStatus != 200 || !status.is_number() || status != 1 || !sessionToken.is_string() ||
        !isUsableToken(textOf(sessionToken))) {
        throw ApiException(failureMessage(envelope).value_or(QStringLiteral("Sign-in failed")));
    }
    const Json& data = member(envelope, "data");
    // Firm and role are searched for at any depth that find reaches, while the account number is
    // taken from the top level of data alone.
    return SignIn{
        .sessionToken = textOf(sessionToken),
        .firmName = firmNameIn(data),
        .role = find(data, "user_role"),
        .accountId =
            data.is_object() ? kovra_json::parsedInt(member(data, "billing_account_id")) : std::nullopt,
    };
}

QList<Json> KovraApi::rows(const Json& envelope, std::string_view name) {
    QList<Json> found;
    // member gives a null value for anything missing, so the chain needs no checks of its own and
    // ends at the is_array test.
    const Json& set = member(member(envelope, "data"), name);
    if (set.is_array()) {
        for (const Json& element : set) {
            if (element.is_object()) {
                found.append(element);
            }
        }
    }
    return found;
}

// Leaves the envelope with emptied rows, so the caller must not read them from it afterwards.
QList<Json> KovraApi::rows(Json&& envelope, std::string_view name) {
    QList<Json> found;
    if (!envelope.is_object()) {
        return found;
    }
    // member hands out const references, from which rows could only be copied; find on the mutable
    // value allows the move.
    const auto data = envelope.find("data");
    if (data == envelope.end() || !data->is_object()) {
        return found;
    }
    const auto set = data->find(name);
    if (set == data->end() || !set->is_array()) {
        return found;
    }
    for (Json& element : *set) {
        if (element.is_object()) {
            found.append(std::move(element));
        }
    }
    return found;
}

// Accepts whole numbers and their text, so 42 and "42" both give 42. Missing or unreadable values
// give 0, so use parsedInt where that difference matters.
qint64 KovraApi::intOf(const Json& value) {
    return kovra_json::parsedInt(value).value_or(0);
}

QString KovraApi::dateOnly(const std::optional<QDate>& date) {
    if (!date || !date->isValid()) {
        return {};
    }
    // Zero padding keeps the width fixed: 5 March 2024 gives "2024-03-05".
    return QStringLiteral("%1-%2-%3")
        .arg(date->year(), 4, 10, QLatin1Char('0'))
        .arg(date->month(), 2, 10, QLatin1Char('0'))
        .arg(date->day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> KovraApi::find(const Json& node, std::string_view key) {
    // Depth first in document order, with an explicit stack so that no nesting can exhaust the real one.
    std::vector<const Json*> pending{&node};
    while (!pending.empty()) {
        const Json* current = pending.back();
        pending.pop_back();
        if (current->is_object()) {
            // An object's own member is tried before its children: searching "k" in
            // {"a":{"k":"x"},"k":" y "} gives "y". Blank text or another type does not count, and
            // the search goes on.
            const Json& value = member(*current, key);
            if (value.is_string()) {
                const QString trimmed = textOf(value).trimmed();
                if (!trimmed.isEmpty()) {
                    return trimmed;
                }
            }
            // Pushed in reverse so that the first child is popped first. The subtrees under
            // "authorize" and "rs2" are not entered.
            for (auto child = current->rbegin(); child != current->rend(); ++child) {
                if (child.key() != "authorize" && child.key() != "rs2") {
                    pending.push_back(&child.value());
                }
            }
        } else if (current->is_array() && !current->empty()) {
            // Only the first element of an array is searched; later rows are ignored.
            pending.push_back(&current->front());
        }
    }
    return std::nullopt;
}

std::optional<QString> KovraApi::firmNameIn(const Json& data) {
    static constexpr std::array<std::string_view, 6> keys = {
        "firm_name", "firmName", "billing_account_name", "entity_name", "company_name", "business_name"};
    // Key order outranks depth: {"company_name":"A","x":{"firm_name":"B"}} gives "B", because the
    // whole tree is searched for one key before the next is tried.
    for (const std::string_view key : keys) {
        if (std::optional<QString> name = find(data, key)) {
            return name;
        }
    }
    return std::nullopt;
}
