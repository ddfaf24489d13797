/*
 * Gives tests of the sync engine a simulated Tally with one known company, a simulated service and
 * a signed-in client for it. A run reads from the first simulator through a TallyHttpSource, which
 * a test may wrap in another source, and sends to the second. Both simulators record the requests
 * they get, and the helpers turn these into paths, bodies, batch sizes and short labels to
 * compare. The recordings pile up until they are cleared, while the log and the open checks start
 * afresh with each run.
 */
#include "engine_fixture.h"

#include "run_task.h"

#include "kovra_sim/seed.h"
#include "tally/tally_client.h"

#include <QRegularExpression>

using testing_support::runTask;

// GoogleTest finds this by the argument's type when a failed expectation prints a SyncSummary, so
// it has to stay in that type's namespace and not move into engine_testing.
void PrintTo(const SyncSummary& summary, std::ostream* out) {
    *out << summary.text().toStdString() << " clientsAnswered=" << summary.clientsAnswered
         << " cancelledRechecked=" << summary.cancelledRechecked << " twoWayChecked=" << summary.twoWayChecked
         << " problems=[";
    for (const QString& problem : summary.problems) {
        *out << "\n  " << problem.toStdString();
    }
    *out << "]";
}

namespace engine_testing {

using namespace tallysim;

namespace {

// The parties share GSTIN, PAN, pincode and mobile, so a test can tell them apart by name or email
// but not by these. The email starts with the first four characters of the name: "Acme" for Acme
// Tools, "Bhar" for Bharat Steel.
Ledger party(const char* name, const char* parent) {
    Ledger ledger;
    ledger.name = name;
    ledger.parent = parent;
    ledger.address = {"4, Mill Road", "Pune"};
    ledger.pincode = "411 001";
    ledger.gstin = "27abcde1234f1z5";
    ledger.pan = "ABCDE1234F";
    ledger.email = std::string(name).substr(0, 4) + "@parties.example.in";
    ledger.mobile = "9812345678";
    return ledger;
}

Ledger plain(const char* name, const char* parent) {
    Ledger ledger;
    ledger.name = name;
    ledger.parent = parent;
    return ledger;
}

} // namespace

std::string addVoucher(Company& company, const VoucherPlan& plan) {
    Voucher voucher;
    voucher.date = plan.date;
    voucher.type = plan.type;
    voucher.number = plan.number;
    voucher.narration = plan.narration;
    voucher.cancelled = plan.cancelled;
    voucher.optional = plan.optional;
    for (const auto& [ledger, amount] : plan.lines) {
        const std::optional<std::uint32_t> index = company.findLedger(ledger);
        // A fatal ASSERT cannot be used in a function that returns a value. With an unknown ledger
        // name the test is marked as failed but goes on, and the entry falls back to index 0.
        EXPECT_TRUE(index) << "no ledger " << ledger;
        voucher.entries.push_back(LedgerEntry{index.value_or(0), amount});
    }
    return company.addVoucher(std::move(voucher)).guid;
}

// The ledgers have to be there before the vouchers, because addVoucher looks them up by name. The
// lines of each voucher add up to zero: SI/1 debits Acme Tools with 100000 paise, or 1,000 rupees,
// and credits Sales, and RC/1 then clears that balance.
Company testCompany() {
    Company company;
    company.name = companyName;
    company.guid = "e0e0e0e0-1111-2222-3333-444444444444";
    company.startingFrom = Date{2024, 4, 1};
    company.booksFrom = Date{2024, 4, 1};
    company.endingAt = Date{2025, 3, 31};
    company.state = "Maharashtra";
    company.voucherTypes = tallyVoucherTypes();
    addTallyGroups(company);
    company.addGroup("Local Debtors", "Sundry Debtors");
    company.addLedger(plain("Cash", "Cash-in-Hand"));
    company.addLedger(plain("HDFC Bank", "Bank Accounts"));
    company.addLedger(plain("Sales", "Sales Accounts"));
    company.addLedger(plain("Purchases", "Purchase Accounts"));
    company.addLedger(plain("Rent", "Indirect Expenses"));
    company.addLedger(party("Acme Tools", "Local Debtors"));
    company.addLedger(party("Bharat Steel", "Sundry Creditors"));
    addVoucher(company, {{2024, 4, 5}, "Sales", "SI/1", {{"Acme Tools", -100000}, {"Sales", 100000}}});
    addVoucher(company, {{2024, 5, 9}, "Receipt", "RC/1", {{"HDFC Bank", -100000}, {"Acme Tools", 100000}}});
    addVoucher(company,
               {{2024, 6, 12}, "Purchase", "PU/1", {{"Purchases", -40000}, {"Bharat Steel", 40000}}});
    addVoucher(company, {{2024, 8, 20}, "Payment", "PY/1", {{"Rent", -2500}, {"Cash", 2500}}});
    return company;
}

// The memory is held by reference, so it has to outlive the handler.
ScriptedHandler::ScriptedHandler(ScreenMemory& memory, std::function<void(const QString&)> tap,
                                 QMap<QString, Answer> script)
    : own(memory)
    , tap(std::move(tap))
    , script(std::move(script)) {}

// A number missing from the script yields a default Answer, the outcome other with no note, so the
// tap stays silent. The number is noted before the lookup, so unscripted vouchers show up in
// offered too.
Task<ScreenOutcome> ScriptedHandler::handle(TallyVoucher voucher) {
    offered->append(voucher.number);
    const Answer answer = script.value(voucher.number);
    if (!answer.note.isEmpty()) {
        tap(answer.note);
    }
    co_return answer.outcome;
}

// The order matters: each URL is read after its server has started, and the company is listed by
// the running Tally simulator. The clearing at the end drops the sign-in and the connection test
// from the recordings, so a test begins with none.
void EngineFixture::SetUp() {
    tally = std::make_unique<tallysim::Server>(model);
    ASSERT_TRUE(tally->start(0));
    kovra = std::make_unique<kovrasim::Server>(kovrasim::demoSeed());
    kovra->start(0);
    api = std::make_unique<KovraApi>(QString::fromStdString(kovra->url()));
    runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    TallyClient client(QString::fromStdString(tally->url()));
    const TallyConnectionResult connection = runTask(client.test());
    ASSERT_EQ(connection.companies.size(), 1);
    listed = connection.companies.front();
    clearRequests();
}

void EngineFixture::TearDown() {
    // The client goes first: its open connections would otherwise hold the server's stop for seconds.
    api.reset();
    kovra->stop();
    tally->stop();
}

// The log and the check counts of the run before are dropped, but the simulators' recordings are
// kept. After a second run without clearRequests, the counts in serviceCallsAtChecks therefore
// include the first run's calls.
SyncSummary EngineFixture::runEngine(const RunOptions& options) {
    log.clear();
    serviceCallsAtChecks.clear();
    const TallyCompany company = options.company.value_or(listed);
    TallyHttpSource source(TallyClient(QString::fromStdString(tally->url()), options.tallyLimit),
                           company.name);
    // The open check asks Tally through the source's own client, with the run's time limit, even
    // when the engine reads through a wrapper.
    TallyClient* tallyClient = &source.client();
    const std::unique_ptr<TallySource> around = options.sourceAround ? options.sourceAround(source) : nullptr;
    SyncEngine engine(SyncInputs{
        .source = around ? *around : source,
        .api = *api,
        .log = [this](const QString& line) { log.append(line); },
        .sendClients = options.sendClients,
        .sendVendorContacts = options.sendVendorContacts,
        .memories = options.memories,
        .companyOpen =
            [this, tallyClient, company] {
                // Noted before the check itself, so an entry of 3 means that three service calls
                // had come in by then.
                serviceCallsAtChecks.push_back(serviceCalls().size());
                return companyStillOpen(tallyClient, company);
            },
        .recheckCancelled = options.recheckCancelled,
        .branch = options.branch,
        .stagerFactory = options.stagerFactory,
        .batchesInFlight = options.batchesInFlight,
        .proposalsInFlight = options.proposalsInFlight,
    });
    return runTask(engine.run(company));
}

// The month is compared with the first day of the range being read, so pass the date on which that
// read starts. The probe sets the fault and the read then goes on as usual; a second read of the
// month sets it again.
std::function<std::unique_ptr<TallySource>(TallySource&)>
EngineFixture::faultWhenRead(QDate month, std::string path, kovrasim::Fault fault) {
    return [this, month, path, fault](TallySource& tally) {
        return std::make_unique<ProbedSource>(
            tally, month,
            [this, path, fault] {
                kovra->setFault(path, fault);
                return noProbe();
            },
            ProbedSource::Read::passes);
    };
}

void EngineFixture::changeCompany(const std::function<void(Company&)>& change) {
    ASSERT_TRUE(tally->simulator().withCompany(companyName, change));
}

void EngineFixture::switchTwoWay(bool on, const std::string& reason) {
    // The name of the company on the service, which differs from companyName, its name in Tally.
    kovra->service().setTwoWay("Kovra Demo Traders", on, reason);
}

std::vector<kovrasim::RecordedRequest> EngineFixture::serviceCalls() const {
    std::vector<kovrasim::RecordedRequest> calls;
    for (const kovrasim::RecordedRequest& request : kovra->requests()) {
        if (request.path.starts_with("/account/tally/")) {
            calls.push_back(request);
        }
    }
    return calls;
}

std::vector<std::string> EngineFixture::servicePaths() const {
    std::vector<std::string> paths;
    for (const kovrasim::RecordedRequest& request : serviceCalls()) {
        paths.push_back(request.path);
    }
    return paths;
}

std::vector<kovrasim::Json> EngineFixture::bodiesTo(const std::string& path) const {
    std::vector<kovrasim::Json> bodies;
    for (const kovrasim::RecordedRequest& request : kovra->requestsTo(path)) {
        bodies.push_back(request.json());
    }
    return bodies;
}

namespace {

// "/account/tally/group/upsert" gives "groups": the word between the prefix and the next slash,
// plus an s. The path has to start with the prefix, since its length alone decides where the word
// begins.
std::string arrayKeyOf(const std::string& path) {
    const std::string prefix = "/account/tally/";
    const std::string word = path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
    return word + "s";
}

} // namespace

std::vector<std::string> EngineFixture::upsertedValues(const std::string& path, const char* field) const {
    std::vector<std::string> values;
    for (const kovrasim::Json& body : bodiesTo(path)) {
        for (const kovrasim::Json& record : body.at(arrayKeyOf(path))) {
            values.push_back(record.value(field, std::string()));
        }
    }
    return values;
}

std::vector<std::size_t> EngineFixture::batchSizes(const std::string& path) const {
    std::vector<std::size_t> sizes;
    for (const kovrasim::Json& body : bodiesTo(path)) {
        sizes.push_back(body.at(arrayKeyOf(path)).size());
    }
    return sizes;
}

kovrasim::Json EngineFixture::serviceCompany() const {
    return kovra->service().company(model.guid);
}

// Works on the raw XML, where the sign in the AlterID filter is escaped. A ledger or voucher
// request without that filter is labelled >0, so it looks the same as a read after 0. Vouchers of
// April 2024 after alter id 12 become "vouchers 20240401-20240430>12".
std::vector<std::string> EngineFixture::tallyRequests() const {
    static const QRegularExpression id(QStringLiteral("<ID>(\\w+)</ID>"));
    static const QRegularExpression altered(QStringLiteral("\\$AlterID &gt; (\\d+)"));
    static const QRegularExpression from(QStringLiteral("<SVFROMDATE>(\\d+)</SVFROMDATE>"));
    static const QRegularExpression to(QStringLiteral("<SVTODATE>(\\d+)</SVTODATE>"));
    std::vector<std::string> labels;
    for (const tallysim::LoggedRequest& request : tally->simulator().requests()) {
        const QString body = QString::fromStdString(request.body);
        if (body == TallyClient::companiesRequest) {
            labels.push_back("open?");
            continue;
        }
        const QString collection = id.match(body).captured(1);
        const QRegularExpressionMatch after = altered.match(body);
        const QString filter =
            QStringLiteral(">") + (after.hasMatch() ? after.captured(1) : QStringLiteral("0"));
        QString label;
        if (collection == QLatin1String("KVRGroups")) {
            label = QStringLiteral("groups");
        } else if (collection == QLatin1String("KVRLedgers")) {
            label = QStringLiteral("ledgers") + filter;
        } else if (collection == QLatin1String("KVRVouchers")) {
            label = QStringLiteral("vouchers %1-%2")
                        .arg(from.match(body).captured(1), to.match(body).captured(1)) +
                    filter;
        } else {
            label = QStringLiteral("other ") + collection;
        }
        labels.push_back(label.toStdString());
    }
    return labels;
}

// Leaves the log and serviceCallsAtChecks as they are; runEngine clears those.
void EngineFixture::clearRequests() {
    tally->simulator().clearRequests();
    kovra->clearRequests();
}

QStringList EngineFixture::logLinesStarting(const QString& start) const {
    QStringList lines;
    for (const QString& line : log) {
        if (line.startsWith(start)) {
            lines.append(line);
        }
    }
    return lines;
}

Task<> noProbe() {
    co_return;
}

} // namespace engine_testing
