// The write of approved entries into a large company: 100 receipts approved on the service for a company of
// 20,000 vouchers a month, written by PullApproved against tally-sim and kovra-sim started as child
// processes. Prints the requests to the service and to Tally, the bytes sent and read, the agent's CPU and
// wall time, the least time the run can take and the ratio of the two, and the XML read and the Tally
// requests beside one read of the year. Then it times large import envelopes on loopback, to show how much
// of each is spent waiting rather than working. Measured and printed, never asserted.
#include "agent_bench_main.h"
#include "child_process.h"
#include "run_task.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "common/http_client.h"
#include "sync/pull_approved.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

using bench_support::Child;
using bench_support::freePort;
using bench_support::processCpuSeconds;
using bench_support::selfCpuSeconds;

// Shared by the two sides of the run: tally-sim gets it as --name for the company it generates,
// and timeImports addresses its envelopes to it. If the two differed, the timed imports would name
// a company that was not generated.
const QString companyName = QStringLiteral("Kovra Demo Traders");

// These are the sizes used when the command line gives none. With the defaults, a year holds 12 ×
// 20,000 = 240,000 vouchers.
struct Options {
    int vouchersPerMonth = 20000;
    int receipts = 100;
    int imports = 20;
};

// readSizes gets pointers into the local options and writes the values it parses straight there.
// When it reports failure the result is nullopt, so a half-read set of sizes does not reach the
// benchmark.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    const bool read = bench_support::readSizes(argc, argv,
                                               {{"--vouchers-per-month", &options.vouchersPerMonth},
                                                {"--receipts", &options.receipts},
                                                {"--imports", &options.imports}});
    return read ? std::optional(options) : std::nullopt;
}

// Takes the first company of the list, which is enough because tally-sim is started with one
// generated company. The client is passed by pointer and has to outlive the task.
Task<TallyCompany> listedCompany(TallyClient* tally) {
    const QByteArray reply = co_await tally->request(TallyClient::companiesRequest);
    const QList<TallyCompany> companies = TallyClient::parseCompanies(reply);
    // Calling front() on an empty list is undefined, so an empty reply becomes an exception here.
    if (companies.isEmpty()) {
        throw FormatFailure(QStringLiteral("tally-sim lists no company"));
    }
    co_return companies.front();
}

// One read of the year, as a run that writes nothing after it would make it: every month once, and the
// tally-sim CPU it cost, which is Tally's export time of the year.
struct YearRead {
    qint64 requests = 0;
    qint64 bytes = 0;
    double tallyCpuSeconds = 0;
};

Task<YearRead> readYear(QString tallyUrl, TallyCompany company, qint64 tallyPid) {
    TallyHttpSource source(TallyClient(tallyUrl), company.name);
    const double tallyBefore = processCpuSeconds(tallyPid);
    for (const auto& [from, to] : YearVouchers::windows(*company.startingFrom, *company.syncTo())) {
        (void)co_await source.vouchers(from, to, 0);
    }
    co_return YearRead{.requests = source.client().traffic().requests,
                       .bytes = source.client().traffic().bytesRead,
                       .tallyCpuSeconds = processCpuSeconds(tallyPid) - tallyBefore};
}

// Customers of the company as Tally lists them, for the receipts to name.
Task<QStringList> customersOf(QString tallyUrl, QString company, int wanted) {
    TallyHttpSource source(TallyClient(tallyUrl), company);
    const QList<TallyLedger> ledgers = co_await source.ledgers(0);
    QStringList customers;
    for (const TallyLedger& ledger : ledgers) {
        // Matches any parent group whose name contains "Debtors". Once enough customers are found
        // the rest of the ledgers are passed over, so the result can hold fewer than wanted but
        // not more.
        if (ledger.parent.contains(QLatin1String("Debtors")) && customers.size() < wanted) {
            customers.append(ledger.name);
        }
    }
    co_return customers;
}

Task<Json> simControl(QString serviceUrl, QString path, Json body) {
    HttpClient http;
    const QList<HttpHeader> headers{{"Content-Type", "application/json"}};
    const HttpReply reply = co_await http.post(QUrl(serviceUrl + path), headers, kovra_json::serialized(body),
                                               std::chrono::seconds(30), qint64(256) << 20);
    co_return Json::parse(reply.body.toStdString());
}

Task<> approveReceipts(QString serviceUrl, qint64 companyId, QStringList customers, int count) {
    for (int index = 0; index < count; ++index) {
        Json body = Json::object();
        body["companyId"] = companyId;
        body["kind"] = "Receipt";
        body["payload"] = {{"partyName", customers.at(index % customers.size()).toStdString()},
                           {"moneyName", "HDFC Bank"},
                           {"amount", QStringLiteral("%1.00").arg(1000 + index).toStdString()},
                           {"date", "2026-12-20"},
                           {"entryId", 50000 + index},
                           {"narration", "Approved receipt"}};
        (void)co_await simControl(serviceUrl, QStringLiteral("/sim/to-tally"), std::move(body));
    }
}

// What kovra-sim received since its log was last cleared: the requests and the bytes of their bodies.
struct ServiceTraffic {
    qint64 requests = 0;
    qint64 bytesSent = 0;
};

Task<ServiceTraffic> serviceTraffic(QString serviceUrl) {
    const Json recorded = co_await simControl(serviceUrl, QStringLiteral("/sim/requests"), Json::object());
    ServiceTraffic traffic;
    for (const Json& request : recorded) {
        traffic.requests += 1;
        traffic.bytesSent += static_cast<qint64>(request.value("body", std::string()).size());
    }
    co_return traffic;
}

struct WriteFigures {
    double wallSeconds = 0;
    double agentCpuSeconds = 0;
    double tallyCpuSeconds = 0;
    qint64 requests = 0;
    qint64 ledgerReads = 0;
    qint64 bytesRead = 0;
    qint64 written = 0;
    qint64 outcomes = 0;
};

// Counts the ledger reads of the run beside every request the writer's source makes.
class CountingSource final : public TallySource {
public:
    explicit CountingSource(TallyHttpSource& inner)
        : inner(inner) {}

    [[nodiscard]] Task<QList<TallyGroup>> groups() override { return inner.groups(); }
    [[nodiscard]] Task<QList<TallyLedger>> ledgers(qint64 afterAlter) override {
        ++ledgerReads;
        return inner.ledgers(afterAlter);
    }
    [[nodiscard]] Task<QList<TallyLedger>> stockItems() override { return inner.stockItems(); }
    [[nodiscard]] Task<QList<TallyVoucher>> vouchers(QDate from, QDate to, qint64 afterAlter) override {
        return inner.vouchers(from, to, afterAlter);
    }

    qint64 ledgerReads = 0;

private:
    TallyHttpSource& inner;
};

Task<WriteFigures> writeApproved(QString tallyUrl, qint64 tallyPid, KovraApi* api, TallyCompany company,
                                 qint64 companyId) {
    TallyHttpSource source(TallyClient(tallyUrl), company.name);
    CountingSource counting(source);
    TallyClient* tally = &source.client();
    PullApproved writer(
        counting, *api, [tally](QString envelope) { return tally->request(std::move(envelope)); }, company,
        companyId, [](const QString&) {});
    WriteFigures figures;
    const double cpuBefore = selfCpuSeconds();
    const double tallyBefore = processCpuSeconds(tallyPid);
    QElapsedTimer wall;
    wall.start();
    const QList<PullOutcome> outcomes = co_await writer.run();
    figures.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    figures.agentCpuSeconds = selfCpuSeconds() - cpuBefore;
    figures.tallyCpuSeconds = processCpuSeconds(tallyPid) - tallyBefore;
    figures.requests = tally->traffic().requests;
    figures.ledgerReads = counting.ledgerReads;
    figures.bytesRead = tally->traffic().bytesRead;
    figures.outcomes = outcomes.size();
    for (const PullOutcome& outcome : outcomes) {
        figures.written += outcome.result == QLatin1String("written") ? 1 : 0;
    }
    co_return figures;
}

// The least time the run can take: the largest of the agent's CPU, Tally's export time of the year read
// once, the bytes sent to the service at 20 Mbit/s, and the round trips of the requests to the service
// with 8 in flight (none on loopback).
double lowerBound(const WriteFigures& write, const YearRead& year, const ServiceTraffic& service,
                  double roundTripSeconds) {
    const double sending = static_cast<double>(service.bytesSent) * 8.0 / 20e6;
    const double roundTrips = static_cast<double>(service.requests) / 8.0 * roundTripSeconds;
    return std::max({write.agentCpuSeconds, year.tallyCpuSeconds, sending, roundTrips});
}

void printRow(const char* name, const QString& value) {
    std::printf("  %-46s%16s\n", name, qPrintable(value));
}

void printWrite(const WriteFigures& write, const YearRead& year, const ServiceTraffic& service) {
    const double bound = lowerBound(write, year, service, 0.0);
    // The year's read is what any run reads before it writes: every month once and the ledgers once.
    const qint64 beyondYear = write.requests - year.requests - std::min<qint64>(write.ledgerReads, 1);
    const auto fixed = [](double value, int decimals) { return QString::number(value, 'f', decimals); };
    const auto whole = [](qint64 value) { return QString::number(value); };
    const auto megabytes = [&fixed](qint64 bytes) { return fixed(static_cast<double>(bytes) / 1e6, 1); };
    printRow("requests to the service", whole(service.requests));
    printRow("bytes sent to the service", whole(service.bytesSent));
    printRow("Tally requests", whole(write.requests));
    printRow("  of them ledger reads", whole(write.ledgerReads));
    printRow("XML read from Tally, MB", megabytes(write.bytesRead));
    printRow("one read of the year, MB", megabytes(year.bytes));
    printRow(
        "XML read from Tally / one read of the year",
        fixed(static_cast<double>(write.bytesRead) / static_cast<double>(std::max<qint64>(year.bytes, 1)),
              2));
    printRow("Tally requests beyond the year's read", whole(beyondYear));
    printRow(
        "Tally requests per written voucher",
        fixed(static_cast<double>(beyondYear) / static_cast<double>(std::max<qint64>(write.written, 1)), 2));
    printRow("agent CPU, s", fixed(write.agentCpuSeconds, 2));
    printRow("tally-sim CPU, s", fixed(write.tallyCpuSeconds, 2));
    printRow("tally-sim export of the year once, s", fixed(year.tallyCpuSeconds, 2));
    printRow("wall time, s", fixed(write.wallSeconds, 2));
    printRow("lower bound, s", fixed(bound, 2));
    printRow("wall time / lower bound", fixed(bound > 0 ? write.wallSeconds / bound : 0.0, 2));
}

// The times are averages for one import, while envelopeBytes is the size of the single envelope
// that is sent each time.
struct ImportFigures {
    qsizetype envelopeBytes = 0;
    double wallMsEach = 0;
    double agentCpuMsEach = 0;
    double tallyCpuMsEach = 0;
};

// A receipt that settles many bills makes a large envelope; Tally refuses the unknown bills' party, which
// costs it the same reading as an import it takes.
Task<ImportFigures> timeImports(QString tallyUrl, qint64 tallyPid, int count) {
    // Gives 600 distinct bills with zero-padded numbers: bill 7 becomes SI/00007 with an amount of
    // 107.
    BillAmounts bills;
    for (int bill = 0; bill < 600; ++bill) {
        bills.set(QStringLiteral("SI/%1").arg(bill, 5, 10, QLatin1Char('0')), 100.0 + bill);
    }
    const QString envelope = TallyXml::createVoucherRequest(
        companyName, bills, QDate(2026, 12, 20), QStringLiteral("HDFC Bank"), QStringLiteral("Timed"),
        QStringLiteral("Nobody Known"), 1000.0, QStringLiteral("Receipt"));
    TallyClient tally(tallyUrl);
    ImportFigures figures;
    // Measured in UTF-8, since the QString's own size counts UTF-16 units rather than bytes.
    figures.envelopeBytes = envelope.toUtf8().size();
    const double agentBefore = selfCpuSeconds();
    const double tallyBefore = processCpuSeconds(tallyPid);
    QElapsedTimer wall;
    wall.start();
    for (int index = 0; index < count; ++index) {
        (void)co_await tally.request(envelope);
    }
    // Turns CPU seconds for the whole loop into milliseconds for one import: with 20 imports the
    // factor is 50, so 0.4 s in total is 20 ms each. The count must not be zero.
    const double each = 1000.0 / count;
    figures.wallMsEach = static_cast<double>(wall.nsecsElapsed()) / 1e6 / count;
    figures.agentCpuMsEach = (selfCpuSeconds() - agentBefore) * each;
    figures.tallyCpuMsEach = (processCpuSeconds(tallyPid) - tallyBefore) * each;
    co_return figures;
}

int benchmarkWriteBack(const Options& options) {
    const int tallyPort = freePort();
    const int servicePort = freePort();
    const auto number = [](int value) { return QString::number(value); };
    Child tallySim(QStringLiteral("tally-sim"), QStringLiteral(TALLY_SIM_PROGRAM),
                   {QStringLiteral("--generate"), QStringLiteral("2026"), QStringLiteral("--ledgers"),
                    QStringLiteral("400"), QStringLiteral("--vouchers-per-month"),
                    number(options.vouchersPerMonth), QStringLiteral("--months"), QStringLiteral("12"),
                    QStringLiteral("--name"), companyName, QStringLiteral("--port"), number(tallyPort)});
    Child kovraSim(QStringLiteral("kovra-sim"), QStringLiteral(KOVRA_SIM_PROGRAM),
                   {QStringLiteral("--demo"), QStringLiteral("--port"), number(servicePort)});
    if (tallyPort == 0 || servicePort == 0 || !kovraSim.start(std::chrono::seconds(30)) ||
        !tallySim.start(std::chrono::minutes(20))) {
        return 1;
    }
    const QString tallyUrl = QStringLiteral("http://127.0.0.1:%1").arg(tallyPort);
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(servicePort);

    TallyClient lister(tallyUrl);
    const TallyCompany company = testing_support::runTask(listedCompany(&lister));
    KovraApi api(serviceUrl);
    testing_support::runTask(api.login(QStringLiteral("demo"), QStringLiteral("demo")));
    const qint64 companyId = testing_support::runTask(api.registerCompany(company)).companyId;
    const QStringList customers = testing_support::runTask(customersOf(tallyUrl, company.name, 50));
    if (customers.isEmpty()) {
        std::fprintf(stderr, "the company has no customer\n");
        return 1;
    }
    testing_support::runTask(approveReceipts(serviceUrl, companyId, customers, options.receipts));
    const YearRead year =
        testing_support::runTask(readYear(tallyUrl, company, tallySim.pid()), std::chrono::minutes(10));

    (void)testing_support::runTask(
        simControl(serviceUrl, QStringLiteral("/sim/requests/clear"), Json::object()));
    const WriteFigures write = testing_support::runTask(
        writeApproved(tallyUrl, tallySim.pid(), &api, company, companyId), std::chrono::minutes(30));
    const ServiceTraffic service = testing_support::runTask(serviceTraffic(serviceUrl));
    std::printf("\nWrite-back of %d receipts approved for Tally into a company of %d vouchers a month: %lld "
                "outcomes, %lld written (the service on loopback, no round trip)\n",
                options.receipts, options.vouchersPerMonth, static_cast<long long>(write.outcomes),
                static_cast<long long>(write.written));
    printWrite(write, year, service);

    const ImportFigures imports = testing_support::runTask(
        timeImports(tallyUrl, tallySim.pid(), options.imports), std::chrono::minutes(5));
    const double working = imports.agentCpuMsEach + imports.tallyCpuMsEach;
    std::printf("\nImport envelope of %.1f KB, %d times on loopback:\n",
                static_cast<double>(imports.envelopeBytes) / 1024.0, options.imports);
    std::printf(
        "  wall %.1f ms each; agent CPU %.1f ms, tally-sim CPU %.1f ms; waiting %.1f ms (%.0f %%)\n\n",
        imports.wallMsEach, imports.agentCpuMsEach, imports.tallyCpuMsEach, imports.wallMsEach - working,
        imports.wallMsEach > 0 ? 100.0 * (imports.wallMsEach - working) / imports.wallMsEach : 0.0);
    return 0;
}

} // namespace

// The usage text lists the options by hand, so a new one has to be added both here and in
// parseOptions.
int main(int argc, char** argv) {
    return bench_support::agentBenchMain(argc, argv, "write_back_bench",
                                         "[--vouchers-per-month N] [--receipts N] [--imports N]",
                                         parseOptions, benchmarkWriteBack);
}
