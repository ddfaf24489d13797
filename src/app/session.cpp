/*
 * Keeps the client that talks to the service and tells when the user is signed in or out. A
 * sign-in works on a fresh client, which replaces the current one only after its login succeeds.
 * The session's own flag can lag behind the client's state, and endIfGone brings the two together.
 */
#include "app/session.h"

#include "common/failures.h"

const QString Session::expiredText = QStringLiteral("Your session has expired. Sign in again.");

Session::Session(AppSettings& preferences, WorkState& work, ActivityLog& log)
    : preferences(preferences)
    , work(work)
    , log(log)
    , service(std::make_shared<KovraApi>(preferences.apiUrl()))
    , serviceUrl(preferences.apiUrl())
    , userName(preferences.username()) {}

Task<bool> Session::signIn(QString address, QString user, QString password) {
    try {
        co_await open(address, std::move(user), std::move(password));
        co_return true;
    } catch (const ApiException& refusal) {
        work.setMessage(refusal.message());
    } catch (const std::exception& failure) {
        work.setMessage(QStringLiteral("Could not reach %1 (%2)").arg(address, failureText(failure)));
    }
    co_return false;
}

Task<> Session::open(QString address, QString user, QString password) {
    const QString trimmedAddress = address.trimmed();
    const QString trimmedUser = user.trimmed();
    auto candidate = std::make_shared<KovraApi>(trimmedAddress);
    // A login that fails throws here, before any member has changed, so the earlier client, firm
    // and user stay as they were.
    co_await candidate->login(trimmedUser, std::move(password));
    service = std::move(candidate);
    firm = service->firmName();
    serviceUrl = trimmedAddress;
    userName = trimmedUser;
    log.saveOrLog([&] {
        preferences.setApiUrl(serviceUrl);
        preferences.setUsername(userName);
    });
    // Comes last, so that receivers of the signal find the new client, firm and user in place.
    setSignedIn(true, std::nullopt);
}

void Session::signOut() {
    service->signOut();
    setSignedIn(false, std::nullopt);
}

bool Session::endIfGone(const QString& reason) {
    if (!isSignedIn || service->signedIn()) {
        return false;
    }
    // The message first: whoever shows the sign-in screen for the change shows it there.
    work.setMessage(reason);
    setSignedIn(false, reason);
    return true;
}

void Session::tellFailure(const QString& line) {
    log.add(line);
    // When the session has ended, endIfGone has already set its own message, and this line stays
    // in the log only.
    if (!endIfGone()) {
        work.setMessage(line);
    }
}

void Session::setSignedIn(bool on, std::optional<QString> reason) {
    // Set before the early return and the signal: a repeated sign-in still clears an old reason,
    // and receivers can read the new one.
    endReason = std::move(reason);
    if (isSignedIn == on) {
        return;
    }
    isSignedIn = on;
    Q_EMIT signedInChanged(on);
}
