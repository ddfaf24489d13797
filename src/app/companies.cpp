/*
 * Keeps the list of companies Tally has open and the one chosen from it, and checks that choice
 * before work starts on it. The choice is held as a GUID and looked up in the latest listing, so a
 * stored choice can exist while selected() finds nothing. refresh() is the one place that replaces
 * the listing; load() and openSelected() build on it and add the picking and the checks. Failures
 * reach the user through the message in WorkState or through the log, and callers get false or an
 * absent value.
 */
#include "app/companies.h"

#include "app/firm_check.h"
#include "common/failures.h"

namespace {

Task<TallyConnectionResult> probeTally(QString address) {
    TallyClient client(address);
    co_return co_await client.test();
}

} // namespace

// The choice comes from the settings but the listing starts empty, so selected() is absent until a
// refresh() has succeeded.
Companies::Companies(AppSettings& preferences, WorkState& work, ActivityLog& log, Session& session,
                     TasksInFlight& tasks)
    : preferences(preferences)
    , work(work)
    , log(log)
    , session(session)
    , tasks(tasks)
    , tallyProbe(probeTally)
    , tallyAddress(preferences.tallyUrl())
    , chosenGuid(preferences.company()) {}

void Companies::setTallyUrl(const QString& address) {
    tallyAddress = address.trimmed();
    log.saveOrLog([&] { preferences.setTallyUrl(tallyAddress); });
}

std::optional<TallyCompany> Companies::selected() const {
    if (!chosenGuid) {
        return std::nullopt;
    }
    for (const TallyCompany& company : listed) {
        if (company.guid == *chosenGuid) {
            return company;
        }
    }
    return std::nullopt;
}

// Falls back from the listed name to the stored one, then to general words, so the caller has a
// name to show even before the first listing.
QString Companies::chosenName() const {
    if (const std::optional<TallyCompany> company = selected()) {
        return company->name;
    }
    return preferences.companyName().value_or(QStringLiteral("the selected company"));
}

QString Companies::notOpen() const {
    return preferences.companyName().value_or(QStringLiteral("The selected company")) +
           QStringLiteral(" is not open in Tally. Open it in Tally, or pick another company.");
}

std::optional<QString> Companies::nameProblem(const TallyCompany& company) const {
    return firm_check::nameProblem(session.firmName(), company.name);
}

// A result that carries a message counts as a failure even when ok is set. On failure the previous
// listing and active company stay as they were and no signal is sent.
Task<bool> Companies::refresh() {
    const auto running = tasks.counted();
    const TallyConnectionResult result = co_await tallyProbe(tallyAddress);
    if (!result.ok || result.message) {
        work.setMessage(result.message.value_or(QStringLiteral("Could not read from Tally")));
        co_return false;
    }
    listed = result.companies;
    tallyActive = result.activeCompany;
    // The GUID finds the company even after it was renamed in Tally, so the stored name is brought
    // up to date here.
    if (const std::optional<TallyCompany> company = selected()) {
        log.saveOrLog([&] { preferences.setCompanyName(company->name); });
    }
    Q_EMIT companiesChanged();
    co_return true;
}

Task<> Companies::load() {
    const auto running = tasks.counted();
    const FlagHold hold(work, WorkState::Flag::busy);
    work.setMessage(std::nullopt);
    if (!co_await refresh()) {
        co_return;
    }
    log.add(QStringLiteral("Tally: %1 company(ies) found").arg(listed.size()));
    // With A and B listed and B active, B is picked. With two listed and no active one among them,
    // nothing is picked and the user has to choose.
    if (!chosenGuid) {
        std::optional<QString> pickedGuid;
        for (const TallyCompany& company : listed) {
            if (tallyActive && company.name == *tallyActive) {
                pickedGuid = company.guid;
                break;
            }
        }
        if (!pickedGuid && listed.size() == 1) {
            pickedGuid = listed.first().guid;
        }
        if (pickedGuid) {
            co_await select(*pickedGuid);
        }
    }
    // The choice is kept although the company is not listed, so it applies again once a later
    // listing contains it.
    if (chosenGuid && !selected()) {
        work.setMessage(notOpen());
    }
}

// The GUID is stored without being checked against the listing. When it is not listed, the stored
// name stays that of the earlier choice.
Task<> Companies::select(QString guid) {
    const auto running = tasks.counted();
    chosenGuid = guid;
    log.saveOrLog([&] {
        preferences.setCompany(guid);
        for (const TallyCompany& company : listed) {
            if (company.guid == guid) {
                preferences.setCompanyName(company.name);
            }
        }
    });
    work.setMessage(std::nullopt);
    Q_EMIT companiesChanged();
    co_return;
}

Task<std::optional<TallyCompany>> Companies::openSelected() {
    const auto running = tasks.counted();
    if (!chosenGuid) {
        work.setMessage(QStringLiteral("Pick a Tally company first"));
        co_return std::nullopt;
    }
    work.setMessage(std::nullopt);
    if (!co_await refresh()) {
        co_return std::nullopt;
    }
    const std::optional<TallyCompany> company = selected();
    if (!company) {
        work.setMessage(notOpen());
        co_return std::nullopt;
    }
    // Checked after the new listing, so the name compared with the firm's is the one Tally gives
    // now.
    if (std::optional<QString> problem = nameProblem(*company)) {
        work.setMessage(std::move(problem));
        co_return std::nullopt;
    }
    co_return company;
}

Task<std::optional<TallyCompany>> Companies::checkSelected() {
    const auto running = tasks.counted();
    // Nothing is awaited between this test and taking the busy flag, so no other coroutine on the
    // same thread can start in between.
    if (work.syncing() || work.busy()) {
        co_return std::nullopt;
    }
    const FlagHold hold(work, WorkState::Flag::busy);
    co_return co_await openSelected();
}

Task<std::optional<qint64>> Companies::companyId(TallyCompany company) {
    const auto running = tasks.counted();
    // The local shared pointer keeps the client alive while the call is awaited, even if the
    // session lets go of it meanwhile.
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    QString reason;
    try {
        const CompanyState state = co_await client->registerCompany(std::move(company));
        co_return state.companyId;
    } catch (const std::exception& failure) {
        // The service's refusal in its own words, a network failure in the client's.
        reason = failureText(failure);
    }
    session.tellFailure(QStringLiteral("Approvals: %1").arg(reason));
    co_return std::nullopt;
}

Task<> Companies::readBranches() {
    const std::shared_ptr<KovraApi> client = session.sharedApi();
    try {
        const QList<Json> rows = co_await client->branches();
        // Parsed before the signal, inside the try: if parsing throws, the old list stays and
        // branchesChanged is not sent.
        firmBranches = parseBranches(rows);
        Q_EMIT branchesChanged();
    } catch (const ApiException& refusal) {
        log.add(QStringLiteral("Branches: not read: %1").arg(refusal.message()));
    } catch (const std::exception& failure) {
        log.add(QStringLiteral("Branches: not read (%1)").arg(failureText(failure)));
    }
}

void Companies::setBranch(const QString& guid, const QString& branchId) {
    log.saveOrLog([&] { preferences.setBranch(guid, branchId); });
    Q_EMIT branchesChanged();
}

std::optional<QString> Companies::branchFor(const QString& guid) const {
    return preferences.branch(guid);
}
