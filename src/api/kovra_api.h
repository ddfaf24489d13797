#pragma once

#include "api/catalog_kinds.h"
#include "api/kovra_json.h"
#include "api/kovra_records.h"
#include "api/staged_entry.h"
#include "common/failures.h"
#include "common/http_client.h"
#include "common/lifetime.h"
#include "common/task.h"
#include "tally/tally_models.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

// What a successful sign-in reply gives.
struct SignIn {
    QString sessionToken;
    std::optional<QString> firmName;
    std::optional<QString> role;
    std::optional<qint64> accountId;
};

// The agent's only client of the Kovra service: JSON POSTs under one base address, each answered with an
// envelope {"status", "message", "data"}. Every failure of the service is an ApiException; time-outs,
// oversized replies and network failures of the HTTP client pass through unchanged. One object per
// signed-in user.
//
// The reply readers are static and pure, so that they can be tried on any bytes without a network.
class KovraApi {
public:
    static constexpr std::chrono::milliseconds serviceLimit{60000};
    static constexpr std::chrono::milliseconds signInLimit{30000};
    // Far above any list the service pages out, and low enough that a faulty reply cannot exhaust memory.
    static constexpr qint64 replyMaxBytes = qint64(64) << 20;

    explicit KovraApi(QString baseUrl, std::unique_ptr<HttpClient> client = std::make_unique<HttpClient>());
    KovraApi(const KovraApi&) = delete;
    KovraApi& operator=(const KovraApi&) = delete;

    // --- session ---

    [[nodiscard]] const QString& baseUrl() const { return base; }
    [[nodiscard]] HttpClient& client() { return *http; }
    [[nodiscard]] bool signedIn() const { return token.has_value(); }
    // The refusal with which the service ended the session, from then until the next sign-in or sign-out:
    // every call after it is refused as not signed in, which does not say why.
    [[nodiscard]] const std::optional<ApiException>& sessionEnd() const { return endedBy; }
    [[nodiscard]] const std::optional<QString>& firmName() const { return firm; }
    [[nodiscard]] const std::optional<QString>& role() const { return userRole; }
    [[nodiscard]] const std::optional<qint64>& accountId() const { return billingAccount; }
    // True without a role, otherwise for an owner or partner in any case.
    [[nodiscard]] bool mayApprove() const;

    // Why nothing may be sent to the service at this address: it is neither https nor http on this machine's
    // own loopback (where the simulators and tests run); absent when it may.
    [[nodiscard]] static std::optional<QString> addressRefusal(const QUrl& address);

    // Opens a session, or fails with ApiException and leaves the object as it was. An address that
    // addressRefusal refuses is refused before anything is sent.
    [[nodiscard]] Task<> login(QString username, QString password,
                               std::chrono::milliseconds limit = signInLimit,
                               qint64 maxBytes = replyMaxBytes);
    // Forgets the session locally; the service is not told.
    void signOut();

    // The one way to the service once signed in: completes with the envelope of a successful reply. The
    // endpoints whose second copy would change data on the service go out Delivery::atMostOnce.
    [[nodiscard]] Task<Json> post(QString path, Json body, std::chrono::milliseconds limit = serviceLimit,
                                  qint64 maxBytes = replyMaxBytes, Delivery delivery = Delivery::repeatable);
    // The base address without its trailing slashes, followed by the path.
    [[nodiscard]] QUrl uri(const QString& path) const;
    // How many calls so far the service could not answer (ApiException::unanswered). Work that must know
    // whether it met one compares the count before and after, whoever caught the failures in between.
    [[nodiscard]] qint64 unansweredCalls() const { return unanswered; }

    // --- sync ---

    [[nodiscard]] Task<CompanyState> registerCompany(TallyCompany company);
    [[nodiscard]] Task<qint64> runStart(qint64 companyId);
    [[nodiscard]] Task<QList<UpsertResult>> upsert(UpsertKind kind, qint64 companyId, qint64 runId,
                                                   QList<Json> records);
    // The service's account number of the stock item.
    [[nodiscard]] Task<qint64> itemUpsert(qint64 companyId, Json item);
    [[nodiscard]] Task<> addError(qint64 runId, QString entityType, std::optional<QString> guid,
                                  QString message);
    [[nodiscard]] Task<> runFinish(RunFinish finish);
    [[nodiscard]] Task<> partyContact(PartyContact contact);
    // "set", "staged", another word of the service, or empty text.
    [[nodiscard]] Task<QString> partyDetails(PartyDetails details);
    [[nodiscard]] Task<TwoWayState> twoWay();
    [[nodiscard]] Task<> setTwoWay(bool on);
    [[nodiscard]] Task<bool> pollSyncRequest();

    // --- staging ---

    [[nodiscard]] Task<> stageAdd(Json proposal);
    [[nodiscard]] Task<StageList> stageList(qint64 companyId, std::optional<qint64> cursor,
                                            std::optional<QString> status);
    [[nodiscard]] Task<StageCounts> stageCounts(qint64 companyId);
    [[nodiscard]] Task<QList<Json>> stageDecide(qint64 companyId, QList<qint64> ids, StageDecision decision,
                                                QString note);
    [[nodiscard]] Task<QList<Json>> stagePull(qint64 companyId, QString companyGuid);
    [[nodiscard]] Task<> stageScan(qint64 companyId, std::optional<QDate> from, std::optional<QDate> to);
    [[nodiscard]] Task<> stageReport(StageReport report);
    [[nodiscard]] Task<BackfillResult> backfill(qint64 companyId, BackfillMode mode);

    // --- account catalog ---

    [[nodiscard]] Task<std::optional<qint64>> groupId(QString groupName);
    // The envelope of the firm's account groups, which readGroupId reads a group's id from.
    [[nodiscard]] Task<Json> groupList();
    [[nodiscard]] Task<QList<Json>> accounts(qint64 groupId);
    [[nodiscard]] Task<QList<Json>> catalog(Bill bill);
    // Sales and purchase account names by account number; a catalog that the service refuses adds none.
    [[nodiscard]] Task<QMap<qint64, QString>> accountNames();
    [[nodiscard]] Task<QList<Json>> entries(Screen screen, qint64 partyId);
    [[nodiscard]] Task<QList<Json>> invoices(Screen screen);
    [[nodiscard]] Task<QList<Json>> branches();

    // --- request bodies, built in one place each ---

    [[nodiscard]] static Json signInBody(const QString& username, const QString& password);
    [[nodiscard]] static Json registerBody(const TallyCompany& company);
    [[nodiscard]] static Json runStartBody(qint64 companyId);
    [[nodiscard]] static Json upsertBody(UpsertKind kind, qint64 companyId, qint64 runId,
                                         const QList<Json>& records);
    [[nodiscard]] static Json itemUpsertBody(qint64 companyId, const Json& item);
    [[nodiscard]] static Json addErrorBody(qint64 runId, const QString& entityType,
                                           const std::optional<QString>& guid, const QString& message);
    [[nodiscard]] static Json runFinishBody(const RunFinish& finish);
    [[nodiscard]] static Json partyContactBody(const PartyContact& contact);
    [[nodiscard]] static Json partyDetailsBody(const PartyDetails& details);
    [[nodiscard]] static Json setTwoWayBody(bool on);
    [[nodiscard]] static Json stageListBody(qint64 companyId, const std::optional<qint64>& cursor,
                                            const std::optional<QString>& status);
    [[nodiscard]] static Json stageCountsBody(qint64 companyId);
    [[nodiscard]] static Json stageDecideBody(qint64 companyId, const QList<qint64>& ids,
                                              StageDecision decision, const QString& note);
    [[nodiscard]] static Json stagePullBody(qint64 companyId, const QString& companyGuid);
    [[nodiscard]] static Json stageScanBody(qint64 companyId, const std::optional<QDate>& from,
                                            const std::optional<QDate>& to);
    [[nodiscard]] static Json stageReportBody(const StageReport& report);
    [[nodiscard]] static Json backfillBody(qint64 companyId, BackfillMode mode);
    [[nodiscard]] static Json groupListBody(qint64 accountId);
    [[nodiscard]] static Json accountsBody(qint64 groupId);
    [[nodiscard]] static Json entriesBody(Screen screen, qint64 partyId);
    [[nodiscard]] static Json invoicesBody();

    // --- paths of the per-kind calls ---

    [[nodiscard]] static QString upsertPath(UpsertKind kind);
    [[nodiscard]] static QString catalogPath(Bill bill);
    [[nodiscard]] static QString entriesPath(Screen screen);
    [[nodiscard]] static QString invoicesPath(Screen screen);

    // --- reading replies; none of these throws anything but ApiException or FormatFailure ---

    // The body as an envelope; bytes that are not a JSON object give
    // {"status": 0, "message": "Unexpected reply from the server (HTTP <status>)"}.
    [[nodiscard]] static Json decode(int httpStatus, QByteArrayView body);
    // Steps of post after decoding: whether the reply ends the session, and the failure of a reply that is
    // not a success (absent for a success).
    [[nodiscard]] static bool endsSession(int httpStatus, const Json& envelope);
    [[nodiscard]] static std::optional<QString> failureOf(int httpStatus, const Json& envelope);
    // The "message" member of the envelope (or of one of its results) as the text of a failure, cut to at
    // most longestMessage characters ending with "…": the user reads it in a banner or the activity log.
    [[nodiscard]] static std::optional<QString> failureMessage(const Json& node);
    static constexpr qsizetype longestMessage = 300;
    // The sign-in reply, or ApiException with the service's message or "Sign-in failed".
    [[nodiscard]] static SignIn readSignIn(int httpStatus, const Json& envelope);

    // The objects of the result set of that name; no rows when it is missing or not an array.
    [[nodiscard]] static QList<Json> rows(const Json& envelope, std::string_view name);
    [[nodiscard]] static QList<Json> rows(Json&& envelope, std::string_view name);
    [[nodiscard]] static qint64 intOf(const Json& value);
    [[nodiscard]] static QString dateOnly(const std::optional<QDate>& date);
    [[nodiscard]] static std::optional<QString> find(const Json& node, std::string_view key);
    [[nodiscard]] static std::optional<QString> firmNameIn(const Json& data);

    [[nodiscard]] static CompanyState readCompanyState(const Json& envelope);
    [[nodiscard]] static qint64 readRunId(const Json& envelope);
    [[nodiscard]] static QList<UpsertResult> readUpsertResults(const Json& envelope);
    [[nodiscard]] static qint64 readItemAccount(const Json& envelope);
    [[nodiscard]] static QString readDetailsAction(const Json& envelope);
    [[nodiscard]] static TwoWayState readTwoWay(const Json& envelope);
    [[nodiscard]] static bool readSyncRequested(const Json& envelope);
    [[nodiscard]] static StageList readStageList(Json envelope);
    [[nodiscard]] static StageCounts readStageCounts(const Json& envelope);
    [[nodiscard]] static BackfillResult readBackfill(Json envelope);
    [[nodiscard]] static std::optional<qint64> readGroupId(const Json& envelope, const QString& groupName);
    // Adds the catalog's account names by number; later rows replace earlier names.
    static void addAccountNames(const QList<Json>& catalogRows, QMap<qint64, QString>& names);
    [[nodiscard]] static QList<Json> readBranches(Json envelope);

private:
    // A call that the transport must never send twice: it opens a session, a run or a proposal, adds to a
    // list, consumes a request or decides an entry.
    [[nodiscard]] Task<Json> postOnce(QString path, Json body);
    [[nodiscard]] Task<QList<Json>> postForRows(QString path, Json body,
                                                Delivery delivery = Delivery::repeatable);

    QString base;
    std::unique_ptr<HttpClient> http;
    std::optional<QString> token;
    std::optional<ApiException> endedBy;
    std::optional<QString> firm;
    std::optional<QString> userRole;
    std::optional<qint64> billingAccount;
    qint64 unanswered = 0;
    Lifetime lifetime;
};
