// The agent's Tally gateway against the simulator: what the model holds is what the agent reads.
#include "../tally/tally_printers.h"
#include "run_task.h"
#include "sim_fixtures.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include "common/failures.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

#include <gtest/gtest.h>

using namespace tallysim;
using testing_support::runTask;

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
QDate qd(const Date& d) {
    return QDate(d.year, d.month, d.day);
}
// Amounts in the model are whole paise and the agent reads rupees, so 70000 becomes 700.0.
double money(Paise paise) {
    return static_cast<double>(paise) / 100.0;
}
// The agent keeps absent text as no value rather than as an empty string, so an empty field of the
// model has to become nullopt before the two sides can be compared.
std::optional<QString> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<QString>(q(text));
}

// What the agent should read, worked out from the model alone.
TallyGroup expected(const Group& g) {
    return TallyGroup{q(g.guid), q(g.name), q(g.parent), g.alterId};
}

// Works out the agent's view of a ledger. Blank address lines are dropped before the rest are
// joined with a comma and a space, and a ledger without an opening balance leaves that field unset
// instead of zero.
TallyLedger expected(const Ledger& l) {
    QStringList lines;
    for (const std::string& line : l.address) {
        if (!line.empty()) {
            lines << q(line);
        }
    }
    TallyLedger out;
    out.guid = q(l.guid);
    out.name = q(l.name);
    out.parent = q(l.parent);
    if (l.openingBalance) {
        out.openingBalance = money(*l.openingBalance);
    }
    out.gstin = nonEmpty(l.gstin);
    out.pan = nonEmpty(l.pan);
    // The mobile number wins over the phone number, which is used only when no mobile is held.
    // With both empty the result is nullopt.
    out.phone = l.mobile.empty() ? nonEmpty(l.phone) : nonEmpty(l.mobile);
    out.email = nonEmpty(l.email);
    // An address made up only of blank lines counts as no address, not as an empty one.
    out.address = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.join(QStringLiteral(", ")));
    out.pincode = nonEmpty(l.pincode);
    out.alterId = l.alterId;
    return out;
}

// Stock items are read into the same type as ledgers, but only the GUID, name and AlterID are
// filled. Every other field stays at its default.
TallyLedger expected(const StockItem& s) {
    TallyLedger out;
    out.guid = q(s.guid);
    out.name = q(s.name);
    out.alterId = s.alterId;
    return out;
}

// Turns a signed amount into a debit or a credit. Below zero is a debit, so -50000 gives 500.0 in
// the first amount and 0.0 in the second, while 50000 gives the reverse. Zero takes the credit
// branch and leaves both at 0.0.
VoucherLine line(const std::string& ledger, Paise amount) {
    return amount < 0 ? VoucherLine{q(ledger), money(-amount), 0.0}
                      : VoucherLine{q(ledger), 0.0, money(amount)};
}

// The entries of a voucher name their ledgers and items by index, so the company passed here must
// be the one the voucher belongs to. The order in which lines are appended matters, because the
// result is compared as a list.
TallyVoucher expected(const Company& c, const Voucher& v) {
    TallyVoucher out;
    out.guid = q(v.guid);
    out.alterId = v.alterId;
    out.date = qd(v.date);
    out.type = q(v.type);
    out.number = q(v.number);
    out.narration = q(v.narration);
    out.reference = q(v.reference);
    out.isCancelled = v.cancelled;
    out.isOptional = v.optional;
    out.masterId = v.masterId;
    // An invoice's goods are posted through the inventory's allocations, written before its ledger entries.
    for (const InventoryEntry& e : v.inventory) {
        out.lines.append(line(c.ledgers[e.ledger].name, e.amount));
        const StockItem& item = c.items[e.item];
        // Quantities are held in thousandths, so 2500 reads as 2.5. The stock line takes the size
        // of the amount without its sign, since the debit or credit side is already recorded in
        // the voucher line added above.
        out.stock.append(StockLine{q(item.name), q(c.ledgers[e.ledger].name),
                                   static_cast<double>(e.quantity) / 1000.0, q(item.unit), money(e.rate),
                                   money(std::llabs(e.amount))});
    }
    for (const LedgerEntry& e : v.entries) {
        out.lines.append(line(c.ledgers[e.ledger].name, e.amount));
    }
    for (const BillAllocation& b : v.bills) {
        // Only the first named "New Ref" is kept; once newBill is set, later ones match neither
        // branch and are passed over. Allocations without a name are ignored for both types.
        if (b.type == "New Ref" && out.newBill.isEmpty() && !b.name.empty()) {
            out.newBill = q(b.name);
        } else if (b.type == "Agst Ref" && !b.name.empty()) {
            // Setting a bill a second time replaces its amount and does not add to it, so a
            // voucher with two allocations of one bill keeps the later figure.
            out.againstBills.set(q(b.name), money(std::llabs(b.amount)));
        }
    }
    return out;
}

// Selects the vouchers a request should return, in the order the model holds them. Both ends of
// the window are included, so equal dates select a single day, while the AlterID must be strictly
// greater than the given one.
QList<TallyVoucher> expectedVouchers(const Company& c, Date from, Date to, std::int64_t afterAlter) {
    QList<TallyVoucher> out;
    for (const Voucher& v : c.vouchers) {
        if (!(v.date < from) && !(to < v.date) && v.alterId > afterAlter) {
            out.append(expected(c, v));
        }
    }
    return out;
}

// Hands the envelope straight to the simulator without a socket, so the parser tests exercise only
// the request text and the reply text.
QByteArray answer(Simulator& sim, const QString& envelope) {
    return QByteArray::fromStdString(sim.handle("/", envelope.toStdString()).body);
}

// The text in what becomes part of the test's name, so it may hold only letters and digits. A
// plain function pointer builds the company, which delays the work until a test runs.
struct Sample {
    const char* what;
    Company (*make)();
};

// Each test gets a new fixture and so a newly built company. The model member stays at hand as the
// source of expected values, while the simulator answers the requests.
class AgentParsers : public ::testing::TestWithParam<Sample> {
protected:
    Company model = GetParam().make();
    Simulator sim;
    void SetUp() override { sim.addCompany(model); }
};

TEST_P(AgentParsers, ReadTheMastersTheModelHolds) {
    const QString name = q(model.name);
    QList<TallyGroup> groups;
    for (const Group& g : model.groups) {
        groups.append(expected(g));
    }
    QList<TallyLedger> ledgers;
    for (const Ledger& l : model.ledgers) {
        ledgers.append(expected(l));
    }
    QList<TallyLedger> items;
    for (const StockItem& s : model.items) {
        items.append(expected(s));
    }
    EXPECT_EQ(TallyXml::parseGroups(answer(sim, TallyXml::groupsRequest(name))), groups);
    EXPECT_EQ(TallyXml::parseLedgers(answer(sim, TallyXml::ledgersRequest(name, 0))), ledgers);
    EXPECT_EQ(TallyXml::parseStockItems(answer(sim, TallyXml::stockItemsRequest(name))), items);

    // The AlterID of the middle ledger serves as the cut-off, so the filter should drop some
    // ledgers and keep others. Indexing this way requires a company with at least one ledger.
    const std::int64_t afterAlter = model.ledgers[model.ledgers.size() / 2].alterId;
    QList<TallyLedger> changed;
    for (const Ledger& l : model.ledgers) {
        if (l.alterId > afterAlter) {
            changed.append(expected(l));
        }
    }
    // Without this check the comparison below could pass on two empty lists and prove nothing
    // about the filter.
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(TallyXml::parseLedgers(answer(sim, TallyXml::ledgersRequest(name, afterAlter))), changed);
}

TEST_P(AgentParsers, ReadTheVouchersOfEachWindow) {
    const QString name = q(model.name);
    const Date start = model.startingFrom;
    const std::int64_t middle = model.vouchers[model.vouchers.size() / 2].alterId;
    // The windows are 30 days from the start (29 added, both ends counted), the whole second
    // month, a full year limited to vouchers altered after the middle one, and one single day. Day
    // 0 stands for the last day of the month before, so a start in April 2024 makes the second
    // window 1 to 31 May.
    const struct {
        Date from, to;
        std::int64_t afterAlter;
    } windows[] = {
        {start, start.plusDays(29), 0},
        {Date::rolled(start.year, start.month + 1, 1), Date::rolled(start.year, start.month + 2, 0), 0},
        {start, Date::rolled(start.year + 1, start.month, 0), middle},
        {start.plusDays(4), start.plusDays(4), 0}};
    for (const auto& w : windows) {
        const QList<TallyVoucher> read = TallyXml::parseVouchers(
            answer(sim, TallyXml::vouchersRequest(name, qd(w.from), qd(w.to), w.afterAlter)));
        EXPECT_EQ(read, expectedVouchers(model, w.from, w.to, w.afterAlter))
            << w.from.ymd() << " to " << w.to.ymd() << " after " << w.afterAlter;
    }
}

TEST_P(AgentParsers, ReadTheCompanyListAndTheActiveCompany) {
    const QList<TallyCompany> companies =
        TallyClient::parseCompanies(answer(sim, TallyClient::companiesRequest));
    ASSERT_EQ(companies.size(), 1);
    // The end date is dereferenced without a check, so every sample company must have one set.
    EXPECT_EQ(companies[0], (TallyCompany{q(model.name), q(model.guid), qd(model.startingFrom),
                                          qd(model.booksFrom), qd(*model.endingAt)}));
    EXPECT_EQ(TallyClient::parseActiveCompany(answer(sim, TallyClient::currentCompanyRequest)),
              q(model.name));
}

INSTANTIATE_TEST_SUITE_P(Companies, AgentParsers,
                         ::testing::Values(Sample{"Small", simtest::smallCompany},
                                           Sample{"Demo", demoCompany},
                                           Sample{"Generated",
                                                  [] {
                                                      // This lambda must not capture anything, or it would
                                                      // no longer convert to the function pointer that
                                                      // Sample holds.
                                                      GeneratorOptions o;
                                                      o.seed = 99;
                                                      o.vouchersPerMonth = 300;
                                                      o.months = 3;
                                                      return generateCompany(o);
                                                  }}),
                         [](const auto& info) { return std::string(info.param.what); });

// The agent's transport and source against the running simulator.
class AgentAgainstServer : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, so the model has to stay above the
    // server and the name that are built from it.
    Company model = simtest::smallCompany();
    Server server{model};
    const QString name = q(model.name);

    // Port 0 leaves the choice of a free port to the system, which is why url() asks the server
    // for its address and must be called after the start. A failed assertion here keeps the test
    // body from running.
    void SetUp() override { ASSERT_TRUE(server.start(0)); }
    QString url() const { return q(server.url()); }
    // Builds a new client and source on each call, so a test can pick its own time limit without
    // affecting another source.
    TallyHttpSource source(std::chrono::milliseconds limit = TallyClient::defaultLimit) {
        return TallyHttpSource(TallyClient(url(), limit), name);
    }
    void faults(Faults f) { server.simulator().setFaults(std::move(f)); }
};

TEST_F(AgentAgainstServer, ConnectionTestListsTheCompaniesAndNamesTheActiveOne) {
    TallyClient client(url());
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_EQ(result.activeCompany, name);
    ASSERT_EQ(result.companies.size(), 1);
    EXPECT_EQ(result.companies[0].guid, q(model.guid));
    EXPECT_EQ(result.companies[0].financialYear(), QStringLiteral("2024-25"));
    EXPECT_EQ(result.companies[0].syncTo(), QDate(2025, 3, 31));
    EXPECT_FALSE(result.raw.isEmpty());

    // One connection test makes exactly two requests, the company list first and the active
    // company second. Both must go out unchanged from the client's constants.
    const auto sent = server.simulator().requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, TallyClient::companiesRequest.toStdString());
    EXPECT_EQ(sent[1].body, TallyClient::currentCompanyRequest.toStdString());
}

TEST_F(AgentAgainstServer, SourceReadsEveryKindWithItsWindowAndFilter) {
    TallyHttpSource tally = source();
    EXPECT_EQ(runTask(tally.groups()).size(), static_cast<qsizetype>(model.groups.size()));
    EXPECT_EQ(runTask(tally.ledgers()).size(), static_cast<qsizetype>(model.ledgers.size()));
    EXPECT_EQ(runTask(tally.stockItems()).size(), 2);
    const QList<TallyVoucher> april = runTask(tally.vouchers(QDate(2024, 4, 1), QDate(2024, 4, 30)));
    EXPECT_EQ(april, expectedVouchers(model, {2024, 4, 1}, {2024, 4, 30}, 0));
    ASSERT_EQ(april.size(), 2);
    // The 700.0 is the amount of the later allocation alone, not the sum of both parts of the
    // receipt.
    EXPECT_EQ(april[1].againstBills, (BillAmounts{{QStringLiteral("SI/001"), 700.0}}))
        << "a later allocation of the same bill replaces the earlier amount";
    // Totals are sums of doubles, so they are compared within half a paisa instead of exactly.
    EXPECT_NEAR(april[0].totalDebit(), april[0].totalCredit(), 0.005);

    // The dates span the whole financial year, so it is the AlterID filter, above 45, that narrows
    // the result to two receipts.
    const QList<TallyVoucher> altered = runTask(tally.vouchers(QDate(2024, 4, 1), QDate(2025, 3, 31), 45));
    QStringList numbers;
    for (const TallyVoucher& v : altered) {
        numbers << v.number;
    }
    EXPECT_EQ(numbers, (QStringList{"RC/001", "RC/002"}));

    // What went over the wire is the agent's own envelope, byte for byte.
    EXPECT_EQ(server.simulator().requests().back().body,
              TallyXml::vouchersRequest(name, QDate(2024, 4, 1), QDate(2025, 3, 31), 45).toStdString());
}

// The reply is held for 3000 ms against a limit of 50 ms, a gap wide enough that the timeout does
// not hang on a close race.
TEST_F(AgentAgainstServer, GivesUpOnASlowReplyAtItsLimit) {
    faults({.delayMs = 3000, .times = 1});
    TallyHttpSource tally = source(std::chrono::milliseconds(50));
    EXPECT_THROW(runTask(tally.groups()), TimeoutFailure);
    server.stop();
}

TEST_F(AgentAgainstServer, ReportsAStatusFault) {
    faults({.status = 500});
    TallyHttpSource tally = source();
    // The exception is caught by hand because its status and message are inspected too. If nothing
    // is thrown, ADD_FAILURE makes the test fail instead of letting it pass silently.
    try {
        runTask(tally.ledgers());
        ADD_FAILURE() << "no failure";
    } catch (const StatusFailure& failure) {
        EXPECT_EQ(failure.status(), 500);
        EXPECT_EQ(failure.message(), QStringLiteral("Tally replied HTTP 500"));
    }
    // The same fault still holds for this second client. Where the source throws, the connection
    // test reports the failure in its result, with the address at the start of the message and the
    // cause in brackets at the end.
    TallyClient client(url());
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_FALSE(result.ok);
    ASSERT_TRUE(result.message);
    EXPECT_TRUE(result.message->startsWith(QStringLiteral("Nothing answered at ") + url() + "."));
    EXPECT_TRUE(result.message->endsWith(QStringLiteral("(Tally replied HTTP 500)")));
}

// Truncated or foreign content arrives as a normal reply, so the failure has to come from parsing
// and not from the transport. Faults are set anew on each pass.
TEST_F(AgentAgainstServer, FailsToParseABrokenOrNonXmlReply) {
    for (Faults f : {Faults{.broken = true}, Faults{.nonXml = true}}) {
        faults(f);
        TallyHttpSource tally = source();
        EXPECT_THROW(runTask(tally.vouchers(QDate(2024, 4, 1), QDate(2024, 6, 30))), ParseFailure);
    }
}

// Bad bytes must cost only the characters they spoil: U+FFFD appears in the first narration, the
// text after it survives, all six vouchers are read and the second one equals the model.
TEST_F(AgentAgainstServer, ReplacesMalformedUtf8AndReadsOn) {
    faults({.badUtf8 = true});
    TallyHttpSource tally = source();
    const QList<TallyVoucher> read = runTask(tally.vouchers(QDate(2024, 4, 1), QDate(2025, 3, 31)));
    ASSERT_EQ(read.size(), 6);
    EXPECT_TRUE(read[0].narration.contains(QChar(0xFFFD))) << read[0].narration.toStdString();
    EXPECT_TRUE(read[0].narration.endsWith(QStringLiteral("Bolts & wire")));
    EXPECT_EQ(read[1], expected(model, model.vouchers[1]));
}

// The first request is still answered with the company open, and those after it find it closed.
// Reading vouchers then gives an empty list and not an exception, and the connection test stays ok
// because the server does reply, only with no companies and no active one.
TEST_F(AgentAgainstServer, SeesTheCompanyCloseBetweenRequests) {
    faults({.closeAfter = 1});
    TallyHttpSource tally = source();
    EXPECT_EQ(runTask(tally.groups()).size(), static_cast<qsizetype>(model.groups.size()));
    EXPECT_TRUE(runTask(tally.vouchers(QDate(2024, 4, 1), QDate(2025, 3, 31))).isEmpty());
    TallyClient client(url());
    const TallyConnectionResult result = runTask(client.test());
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.companies.isEmpty());
    EXPECT_EQ(result.activeCompany, std::nullopt);
}

TEST_F(AgentAgainstServer, WritesBackAReceiptAndFindsIt) {
    TallyClient client(url());
    // The party's name holds quotes and angle brackets, so it comes back intact only if the
    // envelope escapes them. Only 400.0 of the 500.0 is set against a bill.
    const QString envelope = TallyXml::createVoucherRequest(
        name, BillAmounts{{QStringLiteral("SI/002"), 400.0}}, QDate(2024, 7, 3), QStringLiteral("Cash"),
        QStringLiteral("Cheque 12 [KVR:4711]"), QStringLiteral("Acme \"Tools\" <South>"), 500.0,
        QStringLiteral("Receipt"));
    EXPECT_EQ(TallyXml::importRefusal(runTask(client.request(envelope))), std::nullopt);

    TallyHttpSource tally = source();
    const QList<TallyVoucher> july = runTask(tally.vouchers(QDate(2024, 7, 1), QDate(2024, 7, 31)));
    ASSERT_EQ(july.size(), 1);
    EXPECT_EQ(july[0].narration, QStringLiteral("Cheque 12 [KVR:4711]"));
    EXPECT_EQ(july[0].type, QStringLiteral("Receipt"));
    // The party is credited and cash is debited, with the party's line first.
    EXPECT_EQ(july[0].lines, (QList<VoucherLine>{{QStringLiteral("Acme \"Tools\" <South>"), 0.0, 500.0},
                                                 {QStringLiteral("Cash"), 500.0, 0.0}}));
    EXPECT_EQ(july[0].againstBills, (BillAmounts{{QStringLiteral("SI/002"), 400.0}}));
    // The model still has the counters from before the import, so the new voucher must take the
    // very next MasterID and AlterID.
    EXPECT_EQ(july[0].masterId, model.lastMasterId + 1);
    EXPECT_EQ(july[0].alterId, model.lastAlterId + 1);

    // A voucher on a ledger the company lacks is refused, and the simulator's own error text has
    // to reach the caller.
    const QString unknown = TallyXml::createVoucherRequest(
        name, {}, QDate(2024, 7, 3), QStringLiteral("Petty Cash"), QStringLiteral("[KVR:4712]"),
        QStringLiteral("Cash"), 10.0, QStringLiteral("Payment"));
    EXPECT_EQ(TallyXml::importRefusal(runTask(client.request(unknown))),
              QStringLiteral("Ledger 'Petty Cash' does not exist!"));
}

TEST_F(AgentAgainstServer, CreatesAPartyLedgerOnceAndIgnoresTheSecond) {
    TallyClient client(url());
    const QString envelope = TallyXml::createLedgerRequest(
        name, QStringLiteral("new@party.example.in"), QStringLiteral("New Party & Co"),
        QStringLiteral("Sundry Debtors"), QStringLiteral("9123456780"));
    EXPECT_EQ(TallyXml::importRefusal(runTask(client.request(envelope))), std::nullopt);
    EXPECT_EQ(TallyXml::importRefusal(runTask(client.request(envelope))),
              QStringLiteral("Tally did not accept it"));

    TallyHttpSource tally = source();
    // Filtering on the last AlterID of the model leaves only what this test created. A size of one
    // therefore also shows that the refused second request added nothing.
    const QList<TallyLedger> ledgers = runTask(tally.ledgers(model.lastAlterId));
    ASSERT_EQ(ledgers.size(), 1);
    EXPECT_EQ(ledgers[0].name, QStringLiteral("New Party & Co"));
    EXPECT_EQ(ledgers[0].parent, QStringLiteral("Sundry Debtors"));
    EXPECT_EQ(ledgers[0].phone, QStringLiteral("9123456780"));
    EXPECT_EQ(ledgers[0].email, QStringLiteral("new@party.example.in"));
    // The GUID of a new ledger is the company's GUID followed by a dash and eight hexadecimal
    // digits.
    EXPECT_EQ(ledgers[0].guid, q(model.guid) + QStringLiteral("-0000002f"));
}

} // namespace
