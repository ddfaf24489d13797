#pragma once

#include "kovra_sim/server.h"
#include "qt_printers.h"
#include "tally_sim/server.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "common/task.h"
#include "sync/sync_engine.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

void PrintTo(const SyncSummary& summary, std::ostream* out);

namespace engine_testing {

inline constexpr const char* companyName = "Engine Test Traders";

// The service's sync endpoints.
inline const std::string registerPath = "/account/tally/company/register";
inline const std::string runStartPath = "/account/tally/run/start";
inline const std::string twoWayPath = "/account/tally/two-way/get";
inline const std::string groupPath = "/account/tally/group/upsert";
inline const std::string ledgerPath = "/account/tally/ledger/upsert";
inline const std::string voucherPath = "/account/tally/voucher/upsert";
inline const std::string contactPath = "/account/tally/party/contact";
inline const std::string detailsPath = "/account/tally/party/details";
inline const std::string errorPath = "/account/tally/error/add";
inline const std::string finishPath = "/account/tally/run/finish";

// A company small enough to know by heart, with the financial year April 2024 to March 2025:
// - groups: Tally's own, "Local Debtors" under Sundry Debtors;
// - ledgers: Cash, HDFC Bank, Sales, Purchases, Rent, a customer "Acme Tools" (under Local Debtors) and a
//   supplier "Bharat Steel", both with contacts and details;
// - vouchers: a sale in April, a receipt in May, a purchase in June, a payment in August.
[[nodiscard]] tallysim::Company testCompany();

// A voucher of the company with ledger lines given as (ledger name, amount in paise; below zero a debit).
struct VoucherPlan {
    tallysim::Date date;
    std::string type;
    std::string number;
    std::vector<std::pair<std::string, tallysim::Paise>> lines;
    std::string narration{};
    bool cancelled = false;
    bool optional = false;
};
// Adds the voucher with a fresh identity; answers its GUID.
std::string addVoucher(tallysim::Company& company, const VoucherPlan& plan);

// A stub voucher handler: answers from a script by voucher number (other for the rest), tells a note when
// the script gives one, and remembers what it was offered.
class ScriptedHandler final : public VoucherHandler {
public:
    struct Answer {
        ScreenOutcome outcome = ScreenOutcome::other;
        QString note{};
    };

    ScriptedHandler(ScreenMemory& memory, std::function<void(const QString&)> tap,
                    QMap<QString, Answer> script);

    ScreenMemory& memory() override { return own; }
    Task<ScreenOutcome> handle(TallyVoucher voucher) override;

    // Numbers of the vouchers offered, in order; shared so that a test keeps it after the run.
    std::shared_ptr<QStringList> offered = std::make_shared<QStringList>();

private:
    ScreenMemory& own;
    std::function<void(const QString&)> tap;
    QMap<QString, Answer> script;
};

// Both simulators on loopback ports, a signed-in service client ("demo"/"demo"), and runs of the engine
// over a Tally source for the simulated company, with the log and every open check recorded.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    struct RunOptions {
        bool sendClients = false;
        bool sendVendorContacts = false;
        bool recheckCancelled = false;
        StagerMemories memories{};
        StagerFactory stagerFactory{};
        std::optional<QString> branch{};
        // The limit of every Tally request of the run.
        std::chrono::milliseconds tallyLimit = TallyClient::defaultLimit;
        // The company handed to the run instead of the one Tally lists.
        std::optional<TallyCompany> company{};
        int batchesInFlight = defaultBatchesInFlight;
        int proposalsInFlight = defaultProposalsInFlight;
        // A source that the run reads through instead of the Tally source of the company; empty for none.
        std::function<std::unique_ptr<TallySource>(TallySource& tally)> sourceAround{};
    };

    // One run of a new engine over the company as Tally lists it.
    SyncSummary runEngine(const RunOptions& options);
    SyncSummary runEngine() { return runEngine(RunOptions{}); }

    // A source for RunOptions::sourceAround that sets the fault on the path once the month is being read,
    // before its vouchers are.
    [[nodiscard]] std::function<std::unique_ptr<TallySource>(TallySource&)>
    faultWhenRead(QDate month, std::string path, kovrasim::Fault fault);

    // Changes the simulated company under the simulator's lock.
    void changeCompany(const std::function<void(tallysim::Company&)>& change);
    void tallyFaults(tallysim::Faults faults) { tally->simulator().setFaults(std::move(faults)); }
    void switchTwoWay(bool on, const std::string& reason = "");

    // Requests to the service's sync endpoints, without the sign-in.
    [[nodiscard]] std::vector<kovrasim::RecordedRequest> serviceCalls() const;
    [[nodiscard]] std::vector<std::string> servicePaths() const;
    [[nodiscard]] std::vector<kovrasim::Json> bodiesTo(const std::string& path) const;
    // One field of the records of every upsert to that path, in the order sent ("" where it is absent).
    [[nodiscard]] std::vector<std::string> upsertedValues(const std::string& path, const char* field) const;
    [[nodiscard]] std::vector<std::string> upsertedGuids(const std::string& path) const {
        return upsertedValues(path, "guid");
    }
    [[nodiscard]] std::vector<std::string> voucherNumbersSent() const {
        return upsertedValues(voucherPath, "number");
    }
    [[nodiscard]] std::vector<std::string> ledgerNamesSent() const {
        return upsertedValues(ledgerPath, "name");
    }
    // The number of records in each upsert to that path.
    [[nodiscard]] std::vector<std::size_t> batchSizes(const std::string& path) const;
    // The company's state on the service.
    [[nodiscard]] kovrasim::Json serviceCompany() const;

    // Tally's requests as short labels: "open?", "groups", "ledgers>N", "vouchers yyyymmdd-yyyymmdd>N".
    [[nodiscard]] std::vector<std::string> tallyRequests() const;
    void clearRequests();

    // Log lines that start with the text.
    [[nodiscard]] QStringList logLinesStarting(const QString& start) const;

    tallysim::Company model = testCompany();
    std::unique_ptr<tallysim::Server> tally;
    std::unique_ptr<kovrasim::Server> kovra;
    std::unique_ptr<KovraApi> api;
    TallyCompany listed;
    QStringList log;
    // The number of requests the service had received at each open check of the run.
    std::vector<std::size_t> serviceCallsAtChecks;
};

// Reads through the company's Tally source, except that the read of one month first awaits the probe, and
// then fails as Tally does with a status when told to.
class ProbedSource final : public TallySource {
public:
    enum class Read { passes, fails };

    ProbedSource(TallySource& tally, QDate month, std::function<Task<>()> probe, Read read)
        : tally(tally)
        , month(month)
        , probe(std::move(probe))
        , read(read) {}

    Task<QList<TallyGroup>> groups() override { return tally.groups(); }
    Task<QList<TallyLedger>> ledgers(qint64 afterAlter) override { return tally.ledgers(afterAlter); }
    Task<QList<TallyLedger>> stockItems() override { return tally.stockItems(); }
    Task<QList<TallyVoucher>> vouchers(QDate from, QDate to, qint64 afterAlter) override {
        if (from != month) {
            return tally.vouchers(from, to, afterAlter);
        }
        return probed(from, to, afterAlter);
    }

private:
    Task<QList<TallyVoucher>> probed(QDate from, QDate to, qint64 afterAlter) {
        co_await probe();
        if (read == Read::fails) {
            throw StatusFailure(500, QStringLiteral("Tally replied HTTP 500"));
        }
        QList<TallyVoucher> vouchers = co_await tally.vouchers(from, to, afterAlter);
        co_return vouchers;
    }

    TallySource& tally;
    QDate month;
    std::function<Task<>()> probe;
    Read read;
};

// A probe that does nothing.
Task<> noProbe();

} // namespace engine_testing
