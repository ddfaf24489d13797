// Sign-in, the company listing and choice, the firm check and sign-out.

#include "app/app_controller.h"

#include "app/firm_check.h"
#include "common/failures.h"

Task<> AppController::signIn(QString address, QString user, QString password) {
    // A newer sign-in can overtake one still waiting for the service; both are counted until they end.
    const auto running = counted();
    isBusy = true;
    shownMessage.reset();
    notify();
    try {
        co_await signInAttempt(address, std::move(user), std::move(password));
    } catch (const ApiException& refusal) {
        shownMessage = refusal.message();
    } catch (const std::exception& failure) {
        shownMessage = QStringLiteral("Could not reach %1 (%2)").arg(address, failureText(failure));
    }
    isBusy = false;
    notify();
}

Task<> AppController::signInAttempt(QString address, QString user, QString password) {
    const QString trimmedAddress = address.trimmed();
    const QString trimmedUser = user.trimmed();
    auto candidate = std::make_shared<KovraApi>(trimmedAddress);
    co_await candidate->login(trimmedUser, std::move(password));
    service = std::move(candidate);
    firm = service->firmName();
    serviceUrl = trimmedAddress;
    userName = trimmedUser;
    remember([&] {
        appSettings.setApiUrl(serviceUrl);
        appSettings.setUsername(userName);
    });
    isSignedIn = true;
    sessionEndReason.reset();
    startTimers();
    startOwned(loadCompanies(), QStringLiteral("company listing after sign-in"));
    startOwned(loadExtras(), QStringLiteral("reads after sign-in"));
}

Task<> AppController::loadExtras() {
    const auto running = counted();
    co_await checkUpdate();
    co_await readBranches(service);
    co_await readTwoWay();
    notify();
}

Task<> AppController::readBranches(std::shared_ptr<KovraApi> client) {
    try {
        const QList<Json> rows = co_await client->branches();
        firmBranches = parseBranches(rows);
    } catch (const ApiException& refusal) {
        addLog(QStringLiteral("Branches: not read: %1").arg(refusal.message()));
    } catch (const std::exception& failure) {
        addLog(QStringLiteral("Branches: not read (%1)").arg(failureText(failure)));
    }
}

Task<bool> AppController::refreshCompanies() {
    const auto running = counted();
    const TallyConnectionResult result = co_await tallyProbe(tallyAddress);
    if (!result.ok || result.message) {
        shownMessage = result.message.value_or(QStringLiteral("Could not read from Tally"));
        co_return false;
    }
    listed = result.companies;
    tallyActive = result.activeCompany;
    if (const std::optional<TallyCompany> company = selected()) {
        remember([&] { appSettings.setCompanyName(company->name); });
    }
    co_return true;
}

Task<> AppController::loadCompanies() {
    const auto running = counted();
    isBusy = true;
    shownMessage.reset();
    notify();
    const FlagRelease release(*this, isBusy);
    if (co_await refreshCompanies()) {
        addLog(QStringLiteral("Tally: %1 company(ies) found").arg(listed.size()));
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
        if (chosenGuid && !selected()) {
            shownMessage = notOpen();
        }
    }
}

std::optional<TallyCompany> AppController::selected() const {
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

Task<> AppController::select(QString guid) {
    const auto running = counted();
    chosenGuid = guid;
    remember([&] {
        appSettings.setCompany(guid);
        for (const TallyCompany& company : listed) {
            if (company.guid == guid) {
                appSettings.setCompanyName(company.name);
            }
        }
    });
    shownMessage.reset();
    notify();
    co_return;
}

QString AppController::notOpen() const {
    return appSettings.companyName().value_or(QStringLiteral("The selected company")) +
           QStringLiteral(" is not open in Tally. Open it in Tally, or pick another company.");
}

Task<std::optional<TallyCompany>> AppController::openSelected() {
    const auto running = counted();
    if (!chosenGuid) {
        shownMessage = QStringLiteral("Pick a Tally company first");
        co_return std::nullopt;
    }
    shownMessage.reset();
    if (!co_await refreshCompanies()) {
        co_return std::nullopt;
    }
    const std::optional<TallyCompany> company = selected();
    if (!company) {
        shownMessage = notOpen();
        co_return std::nullopt;
    }
    if (std::optional<QString> problem = nameProblem(*company)) {
        shownMessage = std::move(problem);
        co_return std::nullopt;
    }
    co_return company;
}

Task<std::optional<TallyCompany>> AppController::checkSelected() {
    const auto running = counted();
    if (isSyncing || isBusy) {
        co_return std::nullopt;
    }
    isBusy = true;
    notify();
    const FlagRelease release(*this, isBusy);
    co_return co_await openSelected();
}

std::optional<QString> AppController::nameProblem(const TallyCompany& company) const {
    return firm_check::nameProblem(firm, company.name);
}

QString AppController::plain(const QString& name) {
    return firm_check::plain(name);
}

Task<std::optional<qint64>> AppController::companyId(TallyCompany company) {
    const auto running = counted();
    const std::shared_ptr<KovraApi> client = service;
    QString failure;
    try {
        const CompanyState state = co_await client->registerCompany(std::move(company));
        co_return state.companyId;
    } catch (const ApiException& refusal) {
        failure = refusal.message();
    } catch (const std::exception& other) {
        failure = failureText(other);
    }
    tellFailure(QStringLiteral("Approvals: %1").arg(failure));
    co_return std::nullopt;
}

void AppController::signOut() {
    service->signOut();
    isSignedIn = false;
    sessionEndReason.reset();
    stopTimers();
    twoWaySetting.reset();
    waitingCounts.reset();
    lastRun.reset();
    lastSyncEnd.reset();
    writeStop.reset();
    notify();
}

void AppController::setTallyUrl(const QString& address) {
    tallyAddress = address.trimmed();
    remember([&] { appSettings.setTallyUrl(tallyAddress); });
}

void AppController::setBranch(const QString& guid, const QString& branchId) {
    remember([&] { appSettings.setBranch(guid, branchId); });
    notify();
}

std::optional<QString> AppController::branchFor(const QString& guid) const {
    return appSettings.branch(guid);
}
