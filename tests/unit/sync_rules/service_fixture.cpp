/*
 * Gives each test a fresh simulated service with a logged-in client and one registered company,
 * and takes both down afterwards. SetUp starts the server before it builds the client, because the
 * client needs its address, and leaves companyId for the calls that follow. upsertLedgers seeds
 * parties through the same client, and bodiesTo reads back what the server recorded. Setup and
 * seeding both end by clearing the recorded requests, so that a test sees just its own traffic.
 */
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
    const QList<Json> groups{
        kovra_records::group({"g-ca", "Current Assets", "", 1}, "Assets"),
        kovra_records::group({"g-cl", "Current Liabilities", "", 2}, "Liabilities"),
        kovra_records::group({"g-sd", "Sundry Debtors", "Current Assets", 3}, "Assets"),
        kovra_records::group({"g-sc", "Sundry Creditors", "Current Liabilities", 4}, "Liabilities"),
        kovra_records::group({"g-v", "Vendor", "", 0}, "Liabilities"),
    };
    QList<Json> records;
    for (const TallyLedger& ledger : ledgers) {
        // A ledger under Sundry Creditors is sent as a supplier under the group Vendor, which is
        // why that group is in the list above. A ledger with another parent goes as a customer
        // under its own parent.
        const bool supplier = ledger.parent == QLatin1String("Sundry Creditors");
        records.append(kovra_records::ledger(ledger, supplier ? QStringLiteral("Vendor") : ledger.parent,
                                             supplier ? LedgerParty::supplier : LedgerParty::customer));
    }
    // Groups go before the ledgers that name them as parents.
    for (const auto& [kind, batch] :
         {std::pair{UpsertKind::group, groups}, std::pair{UpsertKind::ledger, records}}) {
        const QList<UpsertResult> results = runTask(api->upsert(kind, companyId, runId, batch));
        for (const UpsertResult& result : results) {
            ASSERT_FALSE(result.rejected()) << result.message.value_or("").toStdString();
        }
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
