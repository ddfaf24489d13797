#pragma once

#include "api/kovra_api.h"
#include "app/activity_log.h"
#include "app/settings_store.h"
#include "app/work_state.h"
#include "common/task.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The session with the service: the client in use, signing in and out, what the sign-in gave (the firm's
// name, the address and user name kept for the next start), and the one place where a session that the
// service ended is handled.
class Session : public QObject {
    Q_OBJECT
public:
    // What the user reads when the service has ended the session.
    static const QString expiredText;

    Session(AppSettings& preferences, WorkState& work, ActivityLog& log);

    [[nodiscard]] KovraApi& api() { return *service; }
    [[nodiscard]] const KovraApi& api() const { return *service; }
    [[nodiscard]] std::shared_ptr<KovraApi> sharedApi() const { return service; }
    [[nodiscard]] const QString& apiUrl() const { return serviceUrl; }
    [[nodiscard]] const QString& username() const { return userName; }
    [[nodiscard]] const std::optional<QString>& firmName() const { return firm; }
    [[nodiscard]] bool signedIn() const { return isSignedIn; }
    // Why the service ended the session, while signed out because it did; absent after a sign-out.
    [[nodiscard]] const std::optional<QString>& sessionEnd() const { return endReason; }

    // Signs in with a new client at the address trimmed, with the user name trimmed and the password as
    // typed; the new client replaces the old one and the address and name are kept. True when signed in;
    // otherwise message says why ("Could not reach <address> (<failure>)" when the service was not reached,
    // with the address as typed) and the previous client stays, without a session.
    [[nodiscard]] Task<bool> signIn(QString address, QString user, QString password);
    // Ends the session locally; nothing is sent to the service.
    void signOut();

    // Called after every operation that talked to the service: when the controller is signed in but its
    // client no longer holds a session, the service has ended it, and the controller signs out with the
    // reason in message. A sign-out in the meantime, or a newer session, is no expiry. True when it signed
    // out.
    bool endIfGone(const QString& reason = expiredText);
    // An operation that failed says so in the log and in message, unless the session ended, which signs
    // out with its own message.
    void tellFailure(const QString& line);

Q_SIGNALS:
    void signedInChanged(bool signedIn);

private:
    [[nodiscard]] Task<> open(QString address, QString user, QString password);
    void setSignedIn(bool on, std::optional<QString> reason);

    AppSettings& preferences;
    WorkState& work;
    ActivityLog& log;
    std::shared_ptr<KovraApi> service;
    QString serviceUrl;
    QString userName;
    std::optional<QString> firm;
    bool isSignedIn = false;
    std::optional<QString> endReason;
};
