#include "service_fixture.h"

#include "kovra_sim/seed.h"
#include "run_task.h"

#include <QDate>

namespace sync_rules_testing {

using testing_support::runTask;

void ServiceFixture::SetUp() {
    server = std::make_unique<kovrasim::Server>(kovrasim::demoSeed());
    server->start();
    api = std::make_unique<KovraApi>(QString::fromStdString(server->url()));
    runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    const TallyCompany company{QStringLiteral("Kovra Demo Traders"), QStringLiteral("company-guid"),
                               QDate(2026, 4, 1), std::nullopt, std::nullopt};
    companyId = runTask(api->registerCompany(company)).companyId;
    server->clearRequests();
}

void ServiceFixture::TearDown() {
    // The client's connections go first, so that the server need not wait out their keep-alive.
    api.reset();
    server.reset();
}

void ServiceFixture::upsertLedgers(const QList<TallyLedger>& ledgers) {
    const qint64 runId = runTask(api->runStart(companyId));
    QList<Json> records;
    for (const TallyLedger& ledger : ledgers) {
        records.append(kovra_records::ledger(ledger, ledger.parent, LedgerParty::customer));
    }
    const QList<UpsertResult> results = runTask(api->upsert(UpsertKind::ledger, companyId, runId, records));
    for (const UpsertResult& result : results) {
        ASSERT_FALSE(result.rejected()) << result.message.value_or("").toStdString();
    }
    server->clearRequests();
}

std::vector<std::string> ServiceFixture::bodiesTo(const std::string& path) const {
    std::vector<std::string> bodies;
    for (const kovrasim::RecordedRequest& request : server->requestsTo(path)) {
        bodies.push_back(request.body);
    }
    return bodies;
}

} // namespace sync_rules_testing
