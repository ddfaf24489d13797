/*
 * Runs the two simulators and joins them for the staging tests. SetUp starts Tally and its source,
 * then serveBranches starts the service, signs the client in, registers the company and loads the
 * classification from Tally's groups and ledgers. Vouchers are written straight into the Tally
 * simulator but read back over HTTP, so tests work with what the source parses. Stagers share the
 * fixture's memory and notes, while the service's recorded requests show what was sent. A helper
 * that cannot find what it was asked for throws std::logic_error.
 */
#include "staging_fixture.h"

#include "run_task.h"

#include "kovra_sim/seed.h"
#include "tally/tally_client.h"

#include <stdexcept>

namespace staging_testing {

using namespace tallysim;
using testing_support::runTask;

namespace {

// The simulated company, the source, the registration and the edits in withCompany all go by this
// one name, so it must stay the same for them.
const char* const firmName = "Kovra Demo Traders";
const char* const companyGuid = "5e5e5e5e-aaaa-bbbb-cccc-dddddddddddd";

Ledger ledger(const char* name, const char* parent) {
    Ledger made;
    made.name = name;
    made.parent = parent;
    return made;
}

// The books run from 1 April 2024 to 31 March 2025. The registration in serveBranches and the read
// in changedInTally repeat these dates, so change them together.
Company stagingCompany() {
    Company company;
    company.name = firmName;
    company.guid = companyGuid;
    company.startingFrom = Date{2024, 4, 1};
    company.booksFrom = Date{2024, 4, 1};
    company.endingAt = Date{2025, 3, 31};
    company.state = "Maharashtra";
    company.voucherTypes = tallyVoucherTypes();
    company.voucherTypes.push_back("Journal (GST)");
    addTallyGroups(company);
    const std::vector<std::pair<const char*, const char*>> ledgers{
        {"Cash", "Cash-in-Hand"},
        {"HDFC Bank", "Bank Accounts"},
        {"ICICI Bank", "Bank Accounts"},
        {"Sales", "Sales Accounts"},
        {"Purchases", "Purchase Accounts"},
        {"Rent", "Indirect Expenses"},
        {"Office Expenses", "Indirect Expenses"},
        {"Round Off", "Indirect Expenses"},
        {"Freight Inward", "Direct Expenses"},
        {"Output CGST", "Duties & Taxes"},
        {"Output SGST", "Duties & Taxes"},
        {"Input CGST", "Duties & Taxes"},
        {"Input SGST", "Duties & Taxes"},
        {"Acme Tools", "Sundry Debtors"},
        {"Zenith Retail", "Sundry Debtors"},
        {"Bharat Steel", "Sundry Creditors"},
        {"Walk-in Buyer", "Sundry Debtors"},
        {"Kisan Traders", "Sundry Creditors"},
        {"Suspense Ledger", "Suspense A/c"},
    };
    for (const auto& [name, parent] : ledgers) {
        company.addLedger(ledger(name, parent));
    }
    company.addItem("Steel Rod", "kg");
    company.addItem("Tile Adhesive", "kg");
    company.addItem("Cement Bag", "Nos");
    company.addItem("Binding Wire", "kg");
    return company;
}

// The demo firm with an account for every ledger of the company but Walk-in Buyer, Kisan Traders and
// Suspense Ledger, and these branches.
kovrasim::Json firmSeed(const kovrasim::Json& branches) {
    kovrasim::Json seed = kovrasim::demoSeed();
    kovrasim::Json& firm = seed["firms"][0];
    // Replaces the demo firm's own branches, so an empty array leaves it with none.
    firm["branches"] = branches;
    // Freight Inward, added below, is filed under this group.
    firm["accountGroups"].push_back({{"name", "Direct Expenses"}, {"nature", "Expenses"}});
    // Customers and suppliers sit in Client and Vendor here, where Tally has Sundry Debtors and
    // Sundry Creditors.
    const std::vector<std::pair<const char*, const char*>> accounts{
        {"HDFC Bank", "Bank Accounts"},        {"ICICI Bank", "Bank Accounts"},
        {"Sales", "Sales Accounts"},           {"Purchases", "Purchase Accounts"},
        {"Rent", "Indirect Expenses"},         {"Office Expenses", "Indirect Expenses"},
        {"Round Off", "Indirect Expenses"},    {"Binding Wire", "Indirect Expenses"},
        {"Freight Inward", "Direct Expenses"}, {"Acme Tools", "Client"},
        {"Zenith Retail", "Client"},           {"Bharat Steel", "Vendor"},
    };
    for (const auto& [name, group] : accounts) {
        firm["accounts"].push_back({{"name", name}, {"group", group}});
    }
    return seed;
}

// The reference points into the company's voucher list, so use it before vouchers are added or
// removed.
Voucher& voucherIn(Company& company, const std::string& guid) {
    for (Voucher& voucher : company.vouchers) {
        if (voucher.guid == guid) {
            return voucher;
        }
    }
    throw std::logic_error("no voucher " + guid);
}

// Voucher lines hold a ledger's index, not its name. A misspelt name in a plan throws here instead
// of yielding a voucher with a wrong ledger.
std::uint32_t ledgerIndex(const Company& company, const std::string& name) {
    const std::optional<std::uint32_t> index = company.findLedger(name);
    if (!index) {
        throw std::logic_error("no ledger " + name);
    }
    return *index;
}

} // namespace

// Tally must be up before serveBranches, which reads groups and ledgers through the source.
void StagingFixture::SetUp() {
    tally = std::make_unique<tallysim::Server>(stagingCompany());
    ASSERT_TRUE(tally->start(0));
    source = std::make_unique<TallyHttpSource>(TallyClient(QString::fromStdString(tally->url())),
                                               QString::fromLatin1(firmName));
    memory.cutoff = 0;
    memory.old = QSet<qint64>{};
    serveBranches(kovrasim::Json::array());
}

// The classification was built on both the client and the source, so it is released before them.
void StagingFixture::TearDown() {
    // The client goes first: its open connections would otherwise hold the servers' stop.
    nature.reset();
    api.reset();
    source.reset();
    kovra.reset();
    tally.reset();
}

// Only the service side starts over: its entries, faults and requests go, while Tally's vouchers,
// the memory and the notes stay. The classification and the client go before the server they talk
// to is replaced. A stager made earlier was built on that old client, so make a new one after this
// call.
void StagingFixture::serveBranches(const kovrasim::Json& rows) {
    nature.reset();
    api.reset();
    kovra = std::make_unique<kovrasim::Server>(firmSeed(rows));
    kovra->start(0);
    api = std::make_unique<KovraApi>(QString::fromStdString(kovra->url()));
    runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    const TallyCompany company{QString::fromLatin1(firmName), QString::fromLatin1(companyGuid),
                               QDate(2024, 4, 1), QDate(2024, 4, 1), QDate(2025, 3, 31)};
    // The id is the one this service gives, so it is taken again each time and before the
    // classification that needs it.
    companyId = runTask(api->registerCompany(company)).companyId;
    nature = std::make_unique<GroupNature>(*source, *api, companyId, CallsAhead());
    nature->setGroups(runTask(source->groups()));
    nature->setLedgers(runTask(source->ledgers()));
    // Sign-in and registration are not to show in the counts that tests make.
    kovra->clearRequests();
}

// Builds the voucher from the plan inside the simulator, then reads it back through changedInTally
// with a change that does nothing. That step still gives it a new AlterID.
TallyVoucher StagingFixture::tallyVoucher(const VoucherPlan& plan) {
    std::string guid;
    const bool made = tally->simulator().withCompany(firmName, [&](Company& company) {
        Voucher voucher;
        // One fixed date for all vouchers; expected bodies in the tests spell it as 2024-06-12.
        voucher.date = Date{2024, 6, 12};
        voucher.type = plan.type;
        voucher.number = plan.number;
        voucher.narration = plan.narration;
        voucher.reference = plan.reference;
        voucher.cancelled = plan.cancelled;
        voucher.optional = plan.optional;
        voucher.invoice = !plan.inventory.empty();
        for (const auto& [name, amount] : plan.entries) {
            voucher.entries.push_back(LedgerEntry{ledgerIndex(company, name), amount});
        }
        for (const StockPlan& stock : plan.inventory) {
            const std::optional<std::uint32_t> item = company.findItem(stock.item);
            if (!item) {
                throw std::logic_error("no item " + stock.item);
            }
            voucher.inventory.push_back(InventoryEntry{*item, ledgerIndex(company, stock.ledger),
                                                       stock.quantity, stock.rate, stock.amount});
        }
        if (!plan.newReference.empty()) {
            // The bill takes the first entry's whole amount, sign included: a party entry of
            // -118000 gives a bill of -118000. A plan with newReference therefore needs at least
            // one entry.
            voucher.bills.push_back(
                BillAllocation{0, plan.newReference, "New Ref", plan.entries.front().second});
        }
        // The voucher has been moved away, so the GUID is taken from the one the company now
        // holds.
        guid = company.addVoucher(std::move(voucher)).guid;
    });
    EXPECT_TRUE(made);
    return changedInTally(QString::fromStdString(guid), [](Voucher&) {});
}

TallyVoucher StagingFixture::changedInTally(const QString& guid,
                                            const std::function<void(tallysim::Voucher&)>& change) {
    const bool changed = tally->simulator().withCompany(firmName, [&](Company& company) {
        Voucher& voucher = voucherIn(company, guid.toStdString());
        change(voucher);
        // Set after the change, so it wins over an AlterID that the change itself may have
        // written.
        voucher.alterId = company.nextAlterId();
    });
    EXPECT_TRUE(changed);
    // Reads the whole year and picks the voucher by GUID. A change that moves the date out of
    // these bounds ends in the throw below.
    const QList<TallyVoucher> read = runTask(source->vouchers(QDate(2024, 4, 1), QDate(2025, 3, 31)));
    for (const TallyVoucher& voucher : read) {
        if (voucher.guid == guid) {
            return voucher;
        }
    }
    throw std::logic_error("Tally did not give the voucher back");
}

std::unique_ptr<StagingEntries> StagingFixture::stager(EntryKind kind, std::optional<QString> branch) {
    // A catalog for each stager, so none starts with lists that another has read. Held by pointer,
    // a catalog stays in place when the vector grows, and references to it stay valid.
    catalogs.push_back(std::make_unique<AccountCatalog>(*api, CallsAhead()));
    // The note function captures the fixture, so the stager must not outlive it.
    return std::make_unique<StagingEntries>(
        kind, *api, *catalogs.back(), companyId, memory, [this](const QString& line) { notes.append(line); },
        ledgerRules(*nature, kind), std::move(branch));
}

ScreenOutcome StagingFixture::handle(StagingEntries& stager, const TallyVoucher& voucher) {
    return runTask(stager.handle(voucher));
}

// Lists what is pending, approves it in one call and expects each row to come back as Applied. A
// row that fails this is printed, and the test goes on.
void StagingFixture::approvePending() {
    const StageList pending = runTask(api->stageList(companyId, std::nullopt, QStringLiteral("Pending")));
    QList<qint64> ids;
    for (const Json& row : pending.rows) {
        ids.append(StagedEntry::fromRow(row).id.value_or(0));
    }
    const QList<Json> decided = runTask(api->stageDecide(companyId, ids, StageDecision::approve, QString()));
    for (const Json& row : decided) {
        EXPECT_EQ(StagedEntry::fromRow(row).status, QStringLiteral("Applied")) << row.dump();
    }
}

// Holds the bodies since the last clearRequests or serveBranches, including those the service
// refused.
std::vector<std::string> StagingFixture::stageBodies() const {
    std::vector<std::string> bodies;
    for (const kovrasim::RecordedRequest& request : kovra->requestsTo(stagePath)) {
        bodies.push_back(request.body);
    }
    return bodies;
}

std::size_t StagingFixture::requestsTo(const std::string& path) const {
    return kovra->requestsTo(path).size();
}

// Finds the group's id by name first, then the account with that name and group id, so a name used
// in two groups is told apart. Names must match exactly, unlike in accountsByName.
qint64 StagingFixture::accountId(const std::string& name, const std::string& group) const {
    const kovrasim::Json state = kovra->service().dump();
    const kovrasim::Json& firm = state["firms"][0];
    for (const kovrasim::Json& each : firm["accountGroups"]) {
        if (each["name"] != group) {
            continue;
        }
        for (const kovrasim::Json& account : firm["accounts"]) {
            if (account["name"] == name && account["groupId"] == each["id"]) {
                return account["id"].get<qint64>();
            }
        }
    }
    throw std::logic_error("the service has no account " + name + " in " + group);
}

} // namespace staging_testing
