/*
 * Builds the small company and the two running servers that the write-back tests share, and
 * performs runs of the writer between them. SetUp starts the simulators, signs in and registers
 * the company, and stage() and pull() depend on the id and listing it stores. pull() puts its own
 * request function between the writer and Tally, so that imports can be answered by a script and
 * their replies recorded. The remaining helpers read back what each simulator received or now
 * holds.
 */
#include "write_back_fixture.h"

#include "run_task.h"

#include "kovra_sim/seed.h"
#include "tally/tally_source.h"

using testing_support::runTask;

// GoogleTest finds PrintTo through the namespace of its argument, so this stays outside
// write_back_testing, beside PullOutcome.
void PrintTo(const PullOutcome& outcome, std::ostream* out) {
    *out << "{amount=" << outcome.amount.toStdString() << " date=" << outcome.date.toStdString()
         << " kind=" << outcome.kind.toStdString() << " name=" << outcome.name.toStdString()
         << " result=" << outcome.result.toStdString() << " warning=" << outcome.warning.toStdString() << "}";
}

namespace write_back_testing {

using namespace tallysim;

namespace {

Ledger ledger(const char* name, const char* parent) {
    Ledger made;
    made.name = name;
    made.parent = parent;
    return made;
}

// Turns ledger names into the indexes that entries hold. Each ledger must already be in the
// company, because value() throws for a name that is not found.
void addVoucher(Company& company, Voucher voucher, const std::vector<std::pair<const char*, Paise>>& lines) {
    for (const auto& [name, amount] : lines) {
        voucher.entries.push_back(LedgerEntry{company.findLedger(name).value(), amount});
    }
    company.addVoucher(std::move(voucher));
}

} // namespace

Company testCompany() {
    Company company;
    company.name = companyName;
    company.guid = "c0c0c0c0-5555-6666-7777-888888888888";
    company.startingFrom = Date{2024, 4, 1};
    company.booksFrom = Date{2024, 4, 1};
    company.endingAt = Date{2025, 3, 31};
    company.state = "Maharashtra";
    company.voucherTypes = tallyVoucherTypes();
    addTallyGroups(company);
    // The first element is spelled out as a std::pair because the element type of the whole list
    // is deduced from it.
    for (const auto& [name, parent] : {std::pair{"Cash", "Cash-in-Hand"},
                                       {"HDFC Bank", "Bank Accounts"},
                                       {"Sales", "Sales Accounts"},
                                       {"ABC Pvt. Ltd.", "Sundry Debtors"},
                                       {"Acme Tools", "Sundry Debtors"},
                                       {"Bharat Steel", "Sundry Creditors"},
                                       {"Twin Traders", "Sundry Debtors"},
                                       {"Twin-Traders", "Sundry Debtors"}}) {
        company.addLedger(ledger(name, parent));
    }
    Voucher sale;
    sale.date = Date{2024, 4, 5};
    sale.type = "Sales";
    sale.number = "SI/1";
    sale.party = company.findLedger("ABC Pvt. Ltd.");
    sale.bills.push_back(BillAllocation{0, "INV-7", "New Ref", -100000});
    // Amounts are in paise with debits negative, so 1000.00 is 100000 and the lines of a voucher
    // add up to zero: -100000 for the customer and 100000 for Sales.
    addVoucher(company, sale, {{"ABC Pvt. Ltd.", -100000}, {"Sales", 100000}});
    // Neither a party nor a bill is set here, so the ledger line alone ties this receipt to Acme
    // Tools.
    Voucher receipt;
    receipt.date = Date{2024, 5, 9};
    receipt.type = "Receipt";
    receipt.number = "RC/1";
    receipt.narration = "Counter";
    addVoucher(company, receipt, {{"Cash", -50000}, {"Acme Tools", 50000}});
    return company;
}

void WriteBackFixture::SetUp() {
    tally = std::make_unique<tallysim::Server>(model);
    // Port 0 lets the system pick a free port, so the address can be asked for only after the
    // start.
    ASSERT_TRUE(tally->start(0));
    kovrasim::Json seed = kovrasim::demoSeed();
    for (kovrasim::Json& firm : seed["firms"]) {
        // Drops the demo firms' own entries for Tally, so that a run finds just what the test has
        // staged.
        firm.erase("toTally");
    }
    kovra = std::make_unique<kovrasim::Server>(seed);
    kovra->start(0);
    api = std::make_unique<KovraApi>(QString::fromStdString(kovra->url()));
    runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    TallyClient client(QString::fromStdString(tally->url()));
    const TallyConnectionResult connection = runTask(client.test());
    ASSERT_EQ(connection.companies.size(), 1);
    listed = connection.companies.front();
    // This id ties staged entries to the company, so stage() and pull() work only after this step.
    companyId = runTask(api->registerCompany(listed)).companyId;
    // Forgets the sign-in, listing and registration requests, so that tests count only what their
    // own runs send.
    clearRequests();
}

void WriteBackFixture::TearDown() {
    api.reset();
    kovra->stop();
    tally->stop();
}

std::int64_t WriteBackFixture::stage(const std::string& kind, const kovrasim::Json& payload) {
    return kovra->service().addToTally(companyId, kind, payload);
}

QList<PullOutcome> WriteBackFixture::pull(std::optional<TallyCompany> company) {
    log.clear();
    // Another company changes only what the writer looks for in Tally. The service is still asked
    // under the id registered in SetUp.
    const TallyCompany pulled = company.value_or(listed);
    TallyHttpSource source(TallyClient(tallyAddress.value_or(QString::fromStdString(tally->url()))),
                           pulled.name);
    // Points into source, which outlives every use because the run finishes before this function
    // returns.
    TallyClient* client = &source.client();
    // Not a coroutine: it hands back the client's task, or a finished one with the scripted reply.
    // Only imports are scripted and recorded; the writer's other requests (is the company still open?)
    // go to the simulator as they are.
    auto request = [this, client](QString envelope) -> Task<QByteArray> {
        const bool import = envelope.contains(QStringLiteral("<TALLYREQUEST>Import Data</TALLYREQUEST>"));
        if (import && tallyAnswer) {
            if (std::optional<QByteArray> scripted = tallyAnswer(envelope)) {
                importReplies.append(*scripted);
                // The reply is passed as a parameter because a coroutine keeps its parameters in
                // its frame, while captures would die with this temporary lambda.
                return [](QByteArray reply) -> Task<QByteArray> { co_return reply; }(*scripted);
            }
        }
        // Captures nothing for the same reason: the lambda is gone while the request is still
        // pending. A null list marks a request that is not an import, and a request that throws
        // records no reply.
        return [](TallyClient* tally, QString sent, QList<QByteArray>* replies) -> Task<QByteArray> {
            QByteArray reply = co_await tally->request(std::move(sent));
            if (replies != nullptr) {
                replies->append(reply);
            }
            co_return reply;
        }(client, std::move(envelope), import ? &importReplies : nullptr);
    };
    // The line is stored before afterLine runs, so a hook can use log.size() to pick its moment in
    // the run.
    PullApproved writer(source, *api, request, pulled, companyId, [this](const QString& line) {
        log.append(line);
        if (afterLine) {
            afterLine();
        }
    });
    // Saves the traffic in a destructor so that it is kept when the run throws as well. It is
    // declared after source and is therefore destroyed first, while the client still exists.
    struct Keep {
        TallyClient* client;
        TallyClient::Traffic* into;
        ~Keep() { *into = client->traffic(); }
    } keep{client, &traffic};
    return runTask(writer.run());
}

std::vector<std::string> WriteBackFixture::reportsSent() const {
    std::vector<std::string> bodies;
    for (const kovrasim::RecordedRequest& request : kovra->requestsTo(reportPath)) {
        bodies.push_back(request.body);
    }
    return bodies;
}

// Counts only what reached the simulator. An import answered by tallyAnswer shows up in
// importReplies but not here.
std::vector<std::string> WriteBackFixture::importsReceived() const {
    std::vector<std::string> bodies;
    for (const tallysim::LoggedRequest& request : tally->simulator().requests()) {
        if (request.body.find("<TALLYREQUEST>Import Data</TALLYREQUEST>") != std::string::npos) {
            bodies.push_back(request.body);
        }
    }
    return bodies;
}

std::size_t WriteBackFixture::voucherReads() const {
    std::size_t reads = 0;
    for (const tallysim::LoggedRequest& request : tally->simulator().requests()) {
        reads += request.body.find("<ID>KVRVouchers</ID>") != std::string::npos ? 1 : 0;
    }
    return reads;
}

tallysim::Ledger WriteBackFixture::tallyLedger(const std::string& name) {
    Ledger found;
    EXPECT_TRUE(tally->simulator().withCompany(companyName, [&](Company& company) {
        const auto index = company.findLedger(name);
        // A failed ASSERT leaves only this lambda, so for an unknown name the test goes on with a
        // default Ledger and a recorded failure.
        ASSERT_TRUE(index) << "no ledger " << name;
        found = company.ledgers[*index];
    }));
    return found;
}

std::vector<tallysim::Voucher> WriteBackFixture::tallyVouchers() {
    std::vector<Voucher> vouchers;
    // Copies the vouchers out, so the result does not change when a later run writes more.
    EXPECT_TRUE(
        tally->simulator().withCompany(companyName, [&](Company& company) { vouchers = company.vouchers; }));
    return vouchers;
}

// Leaves importReplies alone, which keeps collecting over all runs of a test.
void WriteBackFixture::clearRequests() {
    tally->simulator().clearRequests();
    kovra->clearRequests();
}

} // namespace write_back_testing
