/*
 * Sets up the world the staging tests run in: a simulated service with a small known set of books,
 * a signed-in client, and a registered company. SetUp must sign in before it registers, because
 * companyId comes from that call and goes into the stagers and the expected bodies. stager() ties
 * a handler to the fixture's shared memory, notes and ledger sets, so a test steers it by changing
 * those members and reads the result there. The reading helpers work on the requests the server
 * recorded and on its dumped state. Request bodies are compared as text, so the pieces built here
 * must match the client's key order and number format exactly.
 */
#include "stager_fixture.h"

#include "kovra_sim/seed.h"
#include "run_task.h"

#include <QDate>

namespace staging_sync_testing {

using testing_support::runTask;

namespace {

// Only the first firm's accounts, invoices and entries are replaced. The rest of the demo document
// stays, because the login and the group lookups still depend on it.
kovrasim::Json seed() {
    kovrasim::Json document = kovrasim::demoSeed();
    // The demo firm's own books are replaced by these few, so that the tests know every account and invoice.
    kovrasim::Json& firm = document["firms"][0];
    firm["accounts"] = kovrasim::Json::array();
    for (const auto& [name, group] :
         {std::pair{"Acme Tools", "Client"}, std::pair{"Zenith Retail", "Client"},
          std::pair{"Bharat Steel", "Vendor"}, std::pair{"HDFC Bank", "Bank Accounts"},
          std::pair{"Cash", "Cash-in-Hand"}}) {
        firm["accounts"].push_back({{"name", name}, {"group", group}});
    }
    firm["invoices"] = kovrasim::Json::array({
        {{"kind", "sales"},
         {"number", "INV/101"},
         {"date", "2024-04-02"},
         {"party", "Acme Tools"},
         {"total", 3000}},
        {{"kind", "sales"},
         {"number", "INV/102"},
         {"date", "2024-04-03"},
         {"party", "Acme Tools"},
         {"total", 2000}},
        {{"kind", "sales"},
         {"number", "INV/201"},
         {"date", "2024-04-04"},
         {"party", "Zenith Retail"},
         {"total", 4000}},
        {{"kind", "purchase"},
         {"number", "PB/7"},
         {"date", "2024-04-05"},
         {"party", "Bharat Steel"},
         {"total", 1500}},
    });
    // The first receipt leaves 3000 - 1000 = 2000 open on INV/101. The second would settle INV/102
    // in full, but its description carries ownGuid, so a test offering that same voucher can check
    // that its own earlier entry is not counted against it.
    firm["entries"] = kovrasim::Json::array({
        {{"kind", "receipt"},
         {"party", "Acme Tools"},
         {"date", "2024-04-20"},
         {"amount", 1000},
         {"description", "Receipt RC/2"},
         {"allocations", {{{"invoice", "INV/101"}, {"amount", 1000}}}}},
        {{"kind", "receipt"},
         {"party", "Acme Tools"},
         {"date", "2024-05-09"},
         {"amount", 2000},
         {"description", std::string("Receipt RC/7 [TLY:") + ownGuid + "]"},
         {"allocations", {{{"invoice", "INV/102"}, {"amount", 2000}}}}},
    });
    return document;
}

} // namespace

VoucherLine debit(const char* ledger, double amount) {
    return VoucherLine{.ledger = QString::fromUtf8(ledger), .debit = amount, .credit = 0};
}

VoucherLine credit(const char* ledger, double amount) {
    return VoucherLine{.ledger = QString::fromUtf8(ledger), .debit = 0, .credit = amount};
}

void StagerFixture::SetUp() {
    server = std::make_unique<kovrasim::Server>(seed());
    server->start();
    api = std::make_unique<KovraApi>(QString::fromStdString(server->url()));
    runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    const TallyCompany company{QStringLiteral("Kovra Demo Traders"), QStringLiteral("company-guid"),
                               QDate(2024, 4, 1), std::nullopt, std::nullopt};
    companyId = runTask(api->registerCompany(company)).companyId;
    // Drops the login and registration calls, so that a test counts only the requests its own
    // vouchers cause.
    server->clearRequests();
}

void StagerFixture::TearDown() {
    // The client's connections go first, so that the server need not wait out their keep-alive.
    api.reset();
    server.reset();
}

// Each call makes a new catalog, which is how a test starts a new run with nothing read yet. The
// catalogs are held by pointer, so the reference given to an earlier stager stays valid when the
// vector grows.
std::unique_ptr<StagingSync> StagerFixture::stager(Screen screen) {
    // Bound by reference to the member, not copied, so ledgers a test inserts later are seen by
    // stagers already made.
    const QSet<QString>& parties = screen == Screen::receipt ? customers : suppliers;
    catalogs.push_back(std::make_unique<AccountCatalog>(*api, CallsAhead()));
    return std::make_unique<StagingSync>(
        screen, *api, *catalogs.back(), companyId, memory,
        [this](const QString& line) { notes.append(line); },
        [&parties](const QString& ledger) { return parties.contains(ledger); },
        [this](const QString& ledger) { return moneyLedgers.contains(ledger); });
}

// The GUID, master id 140 and date are the same for each voucher made here. A test that needs two
// distinct vouchers must change the GUID itself, and one that marks a voucher as old puts 140 into
// memory.old.
TallyVoucher StagerFixture::voucher(const char* type, const char* number, QList<VoucherLine> lines) {
    TallyVoucher made;
    made.guid = QString::fromLatin1(ownGuid);
    made.alterId = 41;
    made.masterId = 140;
    made.date = QDate(2024, 5, 9);
    made.type = QString::fromUtf8(type);
    made.number = QString::fromUtf8(number);
    made.lines = std::move(lines);
    return made;
}

ScreenOutcome StagerFixture::handle(StagingSync& handler, const TallyVoucher& offered) {
    return runTask(handler.handle(offered));
}

void StagerFixture::approveWaiting() {
    const StageList waiting = runTask(api->stageList(companyId, std::nullopt, QStringLiteral("Pending")));
    QList<qint64> ids;
    for (const Json& row : waiting.rows) {
        ids.append(KovraApi::intOf(kovra_json::member(row, "stage_id")));
    }
    // Without this check a test could pass with nothing approved, since the loop below would have
    // nothing to look at.
    ASSERT_FALSE(ids.isEmpty());
    const QList<Json> decided = runTask(api->stageDecide(companyId, ids, StageDecision::approve, QString()));
    ASSERT_EQ(decided.size(), ids.size());
    for (const Json& row : decided) {
        EXPECT_EQ(kovra_json::textOf(kovra_json::member(row, "stage_status")), QStringLiteral("Applied"))
            << row.dump();
    }
    // The list and decision calls are not what the caller is testing, so they are removed together
    // with what was recorded before them.
    server->clearRequests();
}

std::vector<std::string> StagerFixture::bodiesTo(const std::string& path) const {
    std::vector<std::string> bodies;
    for (const kovrasim::RecordedRequest& request : server->requestsTo(path)) {
        bodies.push_back(request.body);
    }
    return bodies;
}

// Returns the id as JSON text, which can be spliced into an expected body as it is or parsed with
// std::stoll. A value that is not found fails the test and gives an empty string.
std::string StagerFixture::idOf(const char* list, const char* key, const std::string& value) const {
    const kovrasim::Json state = server->service().dump();
    for (const kovrasim::Json& record : state["firms"][0][list]) {
        if (record[key] == value) {
            return record["id"].dump();
        }
    }
    ADD_FAILURE() << "the service has no " << list << " " << value;
    return {};
}

// The text stops after the quote that closes the number, so the caller appends either more keys or
// the closing brace.
std::string StagerFixture::startOf(const TallyVoucher& staged, const char* kind) const {
    return R"({"companyId":)" + std::to_string(companyId) + R"(,"kind":")" + kind + R"(","guid":")" +
           staged.guid.toStdString() + R"(","alterId":)" + std::to_string(staged.alterId) + R"(,"date":")" +
           staged.date.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + R"(","number":")" +
           staged.number.toStdString() + "\"";
}

} // namespace staging_sync_testing
