// The write of approved entries into a large company: 100 receipts approved on the service for a company of
// 20,000 vouchers a month, written by PullApproved against tally-sim and kovra-sim started as child
// processes. Prints the Tally requests made and the XML bytes read, the agent's CPU and wall time, and
// beside them what re-reading the whole year after every written voucher would have cost. Then it times
// large import envelopes on loopback, to show how much of each is spent waiting rather than working.
// Measured and printed, never asserted.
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

// The bytes of every month of the year read once, and of December alone, where the receipts are dated.
struct YearRead {
    // Summed over the months from startingFrom to syncTo.
    qint64 yearBytes = 0;
    qint64 decemberBytes = 0;
};

// Reads the year one month at a time and charges each month with the growth of the client's
// traffic counter. Both startingFrom and syncTo() are dereferenced unchecked, so the company must
// carry its dates. The URL and the company are taken by value, so they stay alive in the coroutine
// while it is suspended.
Task<YearRead> readYear(QString tallyUrl, TallyCompany company) {
    TallyHttpSource source(TallyClient(tallyUrl), company.name);
    YearRead read;
    for (QDate month = *company.startingFrom; month <= *company.syncTo(); month = month.addMonths(1)) {
        // The counter runs on across requests, so one month's share is the difference around its
        // request.
        const qint64 before = source.client().traffic().bytesRead;
        const QDate last(month.year(), month.month(), month.daysInMonth());
        (void)co_await source.vouchers(month, last, 0);
        const qint64 bytes = source.client().traffic().bytesRead - before;
        read.yearBytes += bytes;
        // Kept apart because the estimate in benchmarkWriteBack swaps one December read for a
        // whole year per written voucher.
        if (month.month() == 12) {
            read.decemberBytes = bytes;
        }
    }
    co_return read;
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

// Posts the receipts one after another, so that they are waiting on the service before
// writeApproved pulls them. The customer list must not be empty: its size is the divisor that
// picks the party.
Task<> approveReceipts(QString serviceUrl, qint64 companyId, QStringList customers, int count) {
    HttpClient http;
    for (int index = 0; index < count; ++index) {
        Json body = Json::object();
        body["companyId"] = companyId;
        body["kind"] = "Receipt";
        // Customers are used in rotation while amount and entryId grow with the index. With 50
        // customers, receipt 53 goes to customer 3 for 1053.00 with entryId 50053.
        body["payload"] = {{"partyName", customers.at(index % customers.size()).toStdString()},
                           {"moneyName", "HDFC Bank"},
                           {"amount", QStringLiteral("%1.00").arg(1000 + index).toStdString()},
                           {"date", "2026-12-20"},
                           {"entryId", 50000 + index},
                           {"narration", "Approved receipt"}};
        const QList<HttpHeader> headers{{"Content-Type", "application/json"}};
        (void)co_await http.post(QUrl(serviceUrl + QStringLiteral("/sim/to-tally")), headers,
                                 kovra_json::serialized(body), std::chrono::seconds(30), qint64(1) << 20);
    }
}

// Here written counts the outcomes whose result is "written", so it is at most outcomes. The two
// differ when an entry ended some other way.
struct WriteFigures {
    double wallSeconds = 0;
    double agentCpuSeconds = 0;
    qint64 requests = 0;
    qint64 bytesRead = 0;
    qint64 written = 0;
    qint64 outcomes = 0;
};

// Runs PullApproved once and measures it. The source is made here, so its client's traffic needs
// no starting value subtracted, unlike in readYear.
Task<WriteFigures> writeApproved(QString tallyUrl, KovraApi* api, TallyCompany company, qint64 companyId) {
    TallyHttpSource source(TallyClient(tallyUrl), company.name);
    // Points into source, which is declared before writer and so outlives it and the lambda that
    // captures this pointer.
    TallyClient* tally = &source.client();
    // The envelopes go out through the same client that the source reads with, so writes and
    // re-reads land in one traffic count. Messages passed to the last callback are dropped.
    PullApproved writer(
        source, *api, [tally](QString envelope) { return tally->request(std::move(envelope)); }, company,
        companyId, [](const QString&) {});
    WriteFigures figures;
    // Taken after the writer is built, so its construction is left out of both the CPU and the
    // wall figure.
    const double cpuBefore = selfCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const QList<PullOutcome> outcomes = co_await writer.run();
    figures.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    figures.agentCpuSeconds = selfCpuSeconds() - cpuBefore;
    figures.requests = tally->traffic().requests;
    figures.bytesRead = tally->traffic().bytesRead;
    figures.outcomes = outcomes.size();
    for (const PullOutcome& outcome : outcomes) {
        figures.written += outcome.result == QLatin1String("written") ? 1 : 0;
    }
    co_return figures;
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

// Starts both simulators, approves the receipts, measures the year, writes the entries, and last
// times the imports. The order matters: receipts must be approved before they can be pulled, and
// the year is read before the write so that its size is that of the generated books.
int benchmarkWriteBack(const Options& options) {
    // Both ports are chosen before the children exist because each child is told its port on its
    // command line. A zero means no port and is checked before either is started.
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
    // The conditions short-circuit, so tally-sim is not started when kovra-sim fails. Its far
    // longer limit leaves room for generating the company, whose size grows with
    // --vouchers-per-month.
    if (tallyPort == 0 || servicePort == 0 || !kovraSim.start(std::chrono::seconds(30)) ||
        !tallySim.start(std::chrono::minutes(20))) {
        return 1;
    }
    const QString tallyUrl = QStringLiteral("http://127.0.0.1:%1").arg(tallyPort);
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1").arg(servicePort);

    TallyClient lister(tallyUrl);
    const TallyCompany company = testing_support::runTask(listedCompany(&lister));
    // The same object signs in, registers the company and is then handed to writeApproved, so the
    // write works in the session opened here.
    KovraApi api(serviceUrl);
    testing_support::runTask(api.login(QStringLiteral("demo"), QStringLiteral("demo")));
    const qint64 companyId = testing_support::runTask(api.registerCompany(company)).companyId;
    const QStringList customers = testing_support::runTask(customersOf(tallyUrl, company.name, 50));
    // approveReceipts would otherwise take a remainder by zero.
    if (customers.isEmpty()) {
        std::fprintf(stderr, "the company has no customer\n");
        return 1;
    }
    testing_support::runTask(approveReceipts(serviceUrl, companyId, customers, options.receipts));
    const YearRead year = testing_support::runTask(readYear(tallyUrl, company), std::chrono::minutes(10));

    const WriteFigures write =
        testing_support::runTask(writeApproved(tallyUrl, &api, company, companyId), std::chrono::minutes(30));
    // Re-reading the whole year after each written voucher costs twelve month requests and the year's
    // bytes where one month of December is read now.
    const qint64 fullRequests = write.requests - write.written + 12 * write.written;
    // Takes out the December read of each written voucher and puts the full year in its place. If
    // 900 MB were read for 100 written vouchers, with December at 8 MB and the year at 96 MB, this
    // gives 900 - 800 + 9600 = 9700 MB.
    const qint64 fullBytes =
        write.bytesRead - write.written * year.decemberBytes + write.written * year.yearBytes;
    std::printf(
        "\nCompany of %d vouchers a month; %d receipts approved for Tally, %lld outcomes, %lld written\n",
        options.vouchersPerMonth, options.receipts, static_cast<long long>(write.outcomes),
        static_cast<long long>(write.written));
    // The left column is measured and the right one calculated. The CPU and wall rows below fill
    // the left one alone, because the yearly re-read is not actually run.
    std::printf("  %-40s%18s%22s\n", "", "month re-read", "year re-read (est.)");
    std::printf("  %-40s%18lld%22lld\n", "Tally requests", static_cast<long long>(write.requests),
                static_cast<long long>(fullRequests));
    std::printf("  %-40s%18.1f%22.1f\n", "XML read from Tally, MB",
                static_cast<double>(write.bytesRead) / 1e6, static_cast<double>(fullBytes) / 1e6);
    std::printf("  %-40s%18.2f\n", "agent CPU, s", write.agentCpuSeconds);
    std::printf("  %-40s%18.2f\n", "wall time, s", write.wallSeconds);
    std::printf("  (the year read once: %.1f MB, December alone %.1f MB)\n",
                static_cast<double>(year.yearBytes) / 1e6, static_cast<double>(year.decemberBytes) / 1e6);

    // The child's pid lets timeImports read tally-sim's CPU time from outside that process.
    const ImportFigures imports = testing_support::runTask(
        timeImports(tallyUrl, tallySim.pid(), options.imports), std::chrono::minutes(5));
    // What remains of the wall time after both processes' CPU counts as waiting: 12 ms of wall
    // with 1 ms and 3 ms of CPU leaves 8 ms, or 67 %.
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
