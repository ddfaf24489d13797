/*
 * Runs the agent's KovraApi against the simulator over real HTTP and checks three things: the
 * request that went out, the value or exception that came back, and whether the client still holds
 * a session. Tests usually sign in, register a company, open a run and upsert records, because
 * staging, invoices and receipts build on the accounts that a sync makes. Calls are tasks driven
 * to their end by runTask, and refusalOf turns an expected failure into a value to inspect.
 * Derived fixtures rerun such calls against firms that write their replies differently.
 */
#include "sim_fixture.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "run_task.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <functional>
#include <iterator>

namespace kovra_sim_testing {
namespace {

using testing_support::runTask;

// The agent's service client against the simulator, over real HTTP.
class KovraApiEndToEndTest : public SimFixture {
protected:
    void SetUp() override {
        // The server has to exist before makeApi() asks for its address.
        SimFixture::SetUp();
        api = makeApi();
    }
    void TearDown() override {
        // The client's open connections go first, so that the server need not wait out their keep-alive.
        api.reset();
        SimFixture::TearDown();
    }
    [[nodiscard]] std::unique_ptr<KovraApi> makeApi() const {
        // Trailing slashes on the base address are the user's; the client drops them.
        return std::make_unique<KovraApi>(QString::fromStdString(server->url() + "//"));
    }
    // A failed sign-in leaves runTask as an exception, so a test that calls this need not check
    // the result.
    void login(const QString& user = "demo", const QString& password = "demo") {
        runTask(api->login(user, password));
    }
    [[nodiscard]] TallyCompany demoCompany(const QString& guid = "guid-demo") const {
        // The same guid by default, so registering again finds the same company and returns its
        // marks.
        return {"Kovra Demo Traders", guid, QDate(2026, 4, 1), std::nullopt, std::nullopt};
    }
    // The ApiException of the call, or a failed test.
    template <typename T>
    ApiException refusalOf(Task<T> task) {
        try {
            // Only ApiException is caught. An exception of an unrelated type passes through and
            // fails the test with its own text.
            runTask(std::move(task));
        } catch (const ApiException& refused) {
            return refused;
        }
        ADD_FAILURE() << "the call did not fail with ApiException";
        // A placeholder that lets the caller go on to its own checks; the test is marked as failed
        // by then.
        return ApiException("none");
    }
    [[nodiscard]] static TallyVoucher voucher(const QString& guid, const QString& type, const QString& number,
                                              QList<VoucherLine> lines) {
        // The alter id and the date are fixed, since the tests tell vouchers apart by guid, type,
        // number and lines.
        TallyVoucher made;
        made.guid = guid;
        made.alterId = 40;
        made.date = QDate(2026, 4, 2);
        made.type = type;
        made.number = number;
        made.lines = std::move(lines);
        return made;
    }
    [[nodiscard]] SimJson lastBody(const std::string& path) const {
        const auto sent = server->requestsTo(path);
        // A path that was never called gives a null value, so a comparison with the expected body
        // fails instead of reading past an empty log.
        return sent.empty() ? SimJson() : sent.back().json();
    }
    // A company registered and synced with the groups and ledgers the staging tests need.
    qint64 syncBasics() {
        // Registration gives the company id, that id opens a run, and the upserts need both.
        const CompanyState company = runTask(api->registerCompany(demoCompany()));
        const qint64 run = runTask(api->runStart(company.companyId));
        const QList<Json> groups = {kovra_records::group({"g-debtors", "Sundry Debtors", "", 3}, "Assets"),
                                    kovra_records::group({"g-bank", "Bank Accounts", "", 4}, "Assets"),
                                    kovra_records::group({"g-sales", "Sales Accounts", "", 5}, "Income")};
        // Groups are sent ahead of the ledgers, which name them as their parents.
        runTask(api->upsert(UpsertKind::group, company.companyId, run, groups));
        // Only Sharma Stores is marked as a customer, which makes it a client on the service. HDFC
        // Bank and Sales become the bank and income accounts that journals, receipts and sales
        // refer to.
        const QList<Json> ledgers = {
            kovra_records::ledger(TallyLedger{"l-sharma", "Sharma Stores", "Sundry Debtors", -250.0,
                                              std::nullopt, std::nullopt, "080-2222", std::nullopt,
                                              std::nullopt, std::nullopt, 11},
                                  "Sundry Debtors", LedgerParty::customer),
            kovra_records::ledger(TallyLedger{"l-hdfc", "HDFC Bank", "Bank Accounts", std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, 12},
                                  "Bank Accounts", LedgerParty::none),
            kovra_records::ledger(TallyLedger{"l-sales", "Sales", "Sales Accounts", std::nullopt,
                                              std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, 13},
                                  "Sales Accounts", LedgerParty::none)};
        const QList<UpsertResult> verdicts =
            runTask(api->upsert(UpsertKind::ledger, company.companyId, run, ledgers));
        // A rejection is a verdict inside a successful reply and throws nothing, so without this
        // loop it would surface much later as a missing account.
        for (const UpsertResult& verdict : verdicts) {
            EXPECT_FALSE(verdict.rejected()) << verdict.message.value_or("").toStdString();
        }
        // The last two numbers are the high-water marks for masters and vouchers. 13 is the
        // highest alter id among the ledgers above, and the next registration returns it; 0 stands
        // for no vouchers.
        runTask(api->runFinish({run, RunStatus::success, 3, 3, 0, 0, 13, 0}));
        return company.companyId;
    }
    [[nodiscard]] std::map<std::string, qint64> accountIds() const {
        std::map<std::string, qint64> ids;
        // The dump holds ids as numbers even for a firm that answers with text, which journal()
        // relies on in the loose-firm test.
        const SimJson firm = server->service().dump()["firms"][0];
        for (const SimJson& account : firm["accounts"]) {
            ids[account["name"]] = account["id"];
        }
        return ids;
    }
    [[nodiscard]] Json journal(qint64 companyId, const QString& guid, const std::string& amount) const {
        // Callers run syncBasics() first, as at() throws when one of the two accounts is missing.
        const auto ids = accountIds();
        // Debit and credit take the same amount, so the entry balances whatever the caller passes.
        // The guid is what sets several journals of a test apart.
        return {{"companyId", companyId},
                {"kind", "Journal"},
                {"guid", guid.toStdString()},
                {"alterId", 50},
                {"date", "2026-04-05"},
                {"number", "JV/1"},
                {"action", "post"},
                {"narration", ""},
                {"lines",
                 {{{"accountId", ids.at("Cash")}, {"debit", amount}},
                  {{"accountId", ids.at("HDFC Bank")}, {"credit", amount}}}}};
    }

    // Held by pointer so that TearDown can close the client before the server stops.
    std::unique_ptr<KovraApi> api;
};

TEST_F(KovraApiEndToEndTest, SignInReadsTheFirmRoleAndAccountFromEveryShape) {
    struct Case {
        QString user;
        // An empty optional means that the client must report the value as unknown, not as an
        // empty name or 0.
        std::optional<QString> firm;
        std::optional<QString> role;
        std::optional<qint64> account;
        // A missing role does not block approval: "norole" expects true, and "staff" is the one
        // row with false.
        bool mayApprove;
    };
    const QString demoFirm = "Kovra Demo Traders";
    const Case cases[] = {
        {"demo", demoFirm, "Owner", 501, true},
        {"shape-flat", demoFirm, "Partner", 501, true},
        {"shape-nested", demoFirm, "Partner", 501, true},
        {"shape-rows", demoFirm, "Partner", 501, true},
        {"shape-authorize", demoFirm, "Partner", 501, true},
        {"shape-list", demoFirm, "Partner", 501, true},
        {"shape-business", demoFirm, "Partner", 501, true},
        {"shape-bare", std::nullopt, "Partner", std::nullopt, true},
        {"staff", demoFirm, "Staff", 501, false},
        {"norole", demoFirm, std::nullopt, 501, true},
        {"khanna", "Khanna & Co.", "Owner", 502, true},
    };
    for (const Case& each : cases) {
        const std::string user = each.user.toStdString();
        // rfind with position 0 tests for the prefix. The "shape-" users and "norole" have the
        // password "secret"; the rest use their own name, such as "khanna" with "khanna".
        const std::string password = user.rfind("shape-", 0) == 0 || user == "norole" ? "secret" : user;
        // A new client for each user, so that a field missing from one reply cannot be filled by
        // the one before.
        KovraApi client(QString::fromStdString(server->url()));
        runTask(client.login(each.user, QString::fromStdString(password)));
        EXPECT_TRUE(client.signedIn()) << user;
        EXPECT_EQ(client.firmName(), each.firm) << user;
        EXPECT_EQ(client.role(), each.role) << user;
        EXPECT_EQ(client.accountId(), each.account) << user;
        EXPECT_EQ(client.mayApprove(), each.mayApprove) << user;
    }
}

TEST_F(KovraApiEndToEndTest, SignInSendsItsThreeFieldsWithoutASessionAndAFailureKeepsNothing) {
    const ApiException refused = refusalOf(api->login("demo", "wrong"));
    EXPECT_EQ(refused.message(), "Invalid username or password");
    // A wrong password must not look like an expired session, because no session existed to end.
    EXPECT_FALSE(refused.sessionEnded());
    EXPECT_FALSE(api->signedIn());
    const kovrasim::RecordedRequest sent = server->requests().back();
    EXPECT_EQ(sent.path, "/ca/login") << "one slash between the address and the path";
    // Compared as text, so the order of the three keys counts as well as their values.
    EXPECT_EQ(sent.body, R"({"username":"demo","password":"wrong","mode":"app"})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_FALSE(sent.header("X-Session-Token"));
}

TEST_F(KovraApiEndToEndTest, CallsCarryTheSessionTokenThatSignInGave) {
    login();
    runTask(api->twoWay());
    // The sign-in was recorded too, so the last request is the one to look at.
    const kovrasim::RecordedRequest sent = server->requests().back();
    EXPECT_EQ(sent.path, "/account/tally/two-way/get");
    EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(sent.header("Content-Type"), "application/json; charset=UTF-8");
    ASSERT_TRUE(sent.header("X-Session-Token"));
    EXPECT_GE(sent.header("X-Session-Token")->size(), 32u);
}

TEST_F(KovraApiEndToEndTest, AnEndedSessionEndsTheClientsSessionWhicheverWayItIsSaid) {
    for (const kovrasim::SessionEnd how :
         {kovrasim::SessionEnd::Unauthorized, kovrasim::SessionEnd::InvalidSession,
          kovrasim::SessionEnd::InvalidSessionSuccess}) {
        // Signs in again on each round, because the round before ended the session.
        login();
        ASSERT_TRUE(api->signedIn());
        server->expireSessions(how);
        // The three ways of ending a session, one of them inside a success envelope, must give the
        // caller the same message and flag.
        const ApiException expired = refusalOf(api->twoWay());
        EXPECT_EQ(expired.message(), "Your session has expired. Sign in again.");
        EXPECT_TRUE(expired.sessionEnded());
        EXPECT_FALSE(api->signedIn());
        EXPECT_EQ(api->firmName(), "Kovra Demo Traders") << "the firm stays known after expiry";

        // Counted before the next call, to show that the refusal comes from the client and not
        // from the server.
        const std::size_t sent = server->requests().size();
        const ApiException notSignedIn = refusalOf(api->pollSyncRequest());
        EXPECT_EQ(notSignedIn.message(), "Not signed in");
        EXPECT_TRUE(notSignedIn.sessionEnded());
        EXPECT_EQ(server->requests().size(), sent) << "nothing is sent without a session";
    }
}

TEST_F(KovraApiEndToEndTest, ARunMovesTheHighWaterMarksForward) {
    login();
    const CompanyState first = runTask(api->registerCompany(demoCompany()));
    EXPECT_EQ(first.lastMasterAlterId, 0);
    EXPECT_EQ(first.lastVoucherAlterId, 0);
    // The company was given only the start of its year. The end goes out as the last day of that
    // year, 2027-03-31, and the unknown books date as an empty text, not as null.
    EXPECT_EQ(lastBody("/account/tally/company/register"),
              SimJson::parse(R"({"guid":"guid-demo","name":"Kovra Demo Traders","fyStart":"2026-04-01",
                                 "fyEnd":"2027-03-31","booksFrom":""})"));

    const qint64 run = runTask(api->runStart(first.companyId));
    EXPECT_EQ(lastBody("/account/tally/run/start"),
              SimJson({{"companyId", first.companyId}, {"agentVersion", "0.2.5"}}));
    // The second group has a nature that the service does not accept. One bad record must not
    // spoil the batch, so the first is created and the verdicts come back in the order sent.
    const QList<Json> groups = {kovra_records::group({"g-debtors", "Sundry Debtors", "", 3}, "Assets"),
                                kovra_records::group({"g-odd", "Odd", "", 4}, "Equity")};
    const QList<UpsertResult> verdicts =
        runTask(api->upsert(UpsertKind::group, first.companyId, run, groups));
    ASSERT_EQ(verdicts.size(), 2);
    EXPECT_EQ(verdicts[0], (UpsertResult{"g-debtors", "created", std::nullopt, std::nullopt}));
    EXPECT_TRUE(verdicts[1].rejected());
    EXPECT_EQ(verdicts[1].message, "Nature must be Assets, Liabilities, Income or Expenses");

    const QList<Json> ledgers = {kovra_records::ledger(
        TallyLedger{"l-sharma", "Sharma Stores", "Sundry Debtors", std::nullopt, "29ABCDE1234F1Z5",
                    "ABCDE1234F", "080-2222", "a@example.in", std::nullopt, std::nullopt, 17},
        "Sundry Debtors", LedgerParty::customer)};
    const QList<UpsertResult> ledgerVerdicts =
        runTask(api->upsert(UpsertKind::ledger, first.companyId, run, ledgers));
    ASSERT_EQ(ledgerVerdicts.size(), 1);
    EXPECT_FALSE(ledgerVerdicts[0].rejected()) << ledgerVerdicts[0].message.value_or("").toStdString();
    ASSERT_TRUE(ledgerVerdicts[0].client);
    // The verdict on a customer ledger also says what became of its client.
    EXPECT_TRUE(ledgerVerdicts[0].client->startsWith("new client "));

    // The amounts balance at 1180 on both sides, so the unknown ledger name is what is left to
    // reject.
    const QList<Json> vouchers = {kovra_records::voucher(
        voucher("v-1", "Sales", "SI/1", {{"Sharma Stores", 1180, 0}, {"Unknown", 0, 1180}}))};
    const QList<UpsertResult> voucherVerdicts =
        runTask(api->upsert(UpsertKind::voucher, first.companyId, run, vouchers));
    ASSERT_EQ(voucherVerdicts.size(), 1);
    EXPECT_EQ(voucherVerdicts[0].message, "Unknown ledger \"Unknown\"");

    // The message has 1500 characters and the recorded body holds 1000, so the client shortens it
    // before sending.
    runTask(api->addError(run, "voucher", QString("v-1"), QString(1500, 'x')));
    EXPECT_EQ(lastBody("/account/tally/error/add")["errors"][0]["message"].get<std::string>().size(), 1000u);
    // A partial run still moves the marks: 17 for masters and 40 for vouchers come back from the
    // registration that follows.
    runTask(api->runFinish({run, RunStatus::partial, 1, 1, 0, 2, 17, 40}));
    const CompanyState second = runTask(api->registerCompany(demoCompany()));
    EXPECT_EQ(second, (CompanyState{first.companyId, 17, 40}));

    const qint64 stopped = runTask(api->runStart(first.companyId));
    // A failed run reports 0 and 0, and the marks must stay at 17 and 40, or the next sync would
    // start from the beginning.
    runTask(api->runFinish({stopped, RunStatus::failed, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(runTask(api->registerCompany(demoCompany())), (CompanyState{first.companyId, 17, 40}));
    // A finished run takes no more records. That is an ordinary refusal, so the session goes on.
    const ApiException late = refusalOf(api->upsert(UpsertKind::group, first.companyId, stopped, groups));
    EXPECT_EQ(late.message(), QString("Run %1 is already finished").arg(stopped));
    EXPECT_FALSE(late.sessionEnded());
}

TEST_F(KovraApiEndToEndTest, ItemsContactsDetailsTwoWayAndTheSyncRequest) {
    login();
    const qint64 companyId = syncBasics();
    const Json item = kovra_records::stockItem(TallyLedger{"i-1", "Cotton Shirt M", "", std::nullopt,
                                                           std::nullopt, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, std::nullopt, 30},
                                               "Sales Accounts");
    const qint64 account = runTask(api->itemUpsert(companyId, item));
    EXPECT_EQ(account, accountIds().at("Cotton Shirt M"));
    // HDFC Bank is already the name of a synced ledger account, so an item of that name is refused
    // as a clash.
    const Json clashing =
        kovra_records::stockItem(TallyLedger{"i-2", "HDFC Bank", "", std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt, 31},
                                 "Sales Accounts");
    EXPECT_TRUE(refusalOf(api->itemUpsert(companyId, clashing)).message().startsWith("CLASH: "));

    // The contact has no value for its last field, and the body must leave that field out instead
    // of sending null.
    runTask(api->partyContact({companyId, "l-sharma", QString("080-2222"), std::nullopt}));
    EXPECT_EQ(lastBody("/account/tally/party/contact"),
              SimJson({{"companyId", companyId}, {"ledgerGuid", "l-sharma"}, {"phone", "080-2222"}}));
    const PartyDetails details{companyId,         "l-sharma",   QString("12, MG Road"),
                               QString("560001"), std::nullopt, std::nullopt};
    // The first details are set at once. The changed pincode, 560002 after 560001, would overwrite
    // a value, so it is staged instead.
    EXPECT_EQ(runTask(api->partyDetails(details)), "set");
    PartyDetails moved = details;
    moved.pincode = "560002";
    EXPECT_EQ(runTask(api->partyDetails(moved)), "staged");
    PartyDetails invalid = details;
    // Nine characters, one short of the ten in the number that an earlier test sends without a
    // rejection.
    invalid.pan = "ABCDE1234";
    EXPECT_EQ(refusalOf(api->partyDetails(invalid)).message(), "Invalid PAN ABCDE1234");

    EXPECT_EQ(runTask(api->twoWay()), (TwoWayState{true, ""}));
    runTask(api->setTwoWay(false));
    EXPECT_EQ(runTask(api->twoWay()), (TwoWayState{false, "Switched off by demo"}));

    // Reading a sync request uses it up: the poll is false before the request, true once after it
    // and false again.
    EXPECT_FALSE(runTask(api->pollSyncRequest()));
    server->requestSync(companyId);
    EXPECT_TRUE(runTask(api->pollSyncRequest()));
    EXPECT_FALSE(runTask(api->pollSyncRequest()));
}

TEST_F(KovraApiEndToEndTest, ProposalsAreListedInPagesCountedAndDecided) {
    login();
    const qint64 companyId = syncBasics();
    // Four proposals are one more than the three rows of a page, which gives a full page with a
    // cursor and a last page of one row without.
    for (int i = 1; i <= 4; ++i) {
        runTask(api->stageAdd(journal(companyId, QString("v-%1").arg(i), "100.00")));
    }
    EXPECT_EQ(lastBody("/account/tally/stage/add")["lines"][0]["debit"], "100.00");

    const StageList first = runTask(api->stageList(companyId, std::nullopt, QString("Pending")));
    EXPECT_EQ(lastBody("/account/tally/stage/list"),
              SimJson({{"companyId", companyId}, {"status", "Pending"}}));
    ASSERT_EQ(first.rows.size(), 3);
    ASSERT_TRUE(first.nextCursor);
    // The count covers all pending entries, not just the three on this page.
    EXPECT_EQ(first.counts.value("Pending"), 4);
    const StageList second = runTask(api->stageList(companyId, first.nextCursor, QString("Pending")));
    ASSERT_EQ(second.rows.size(), 1);
    EXPECT_FALSE(second.nextCursor);

    // Filled in page order: ids[0] to ids[2] come from the first page and ids[3] from the second.
    QList<qint64> ids;
    for (const Json& row : first.rows + second.rows) {
        const StagedEntry entry = StagedEntry::fromRow(row);
        ASSERT_TRUE(entry.id);
        EXPECT_EQ(entry.status, "Pending");
        EXPECT_EQ(entry.kind, "Journal");
        EXPECT_FALSE(entry.toTally());
        ids.push_back(*entry.id);
    }
    // Has to be scripted before the approval below, which then applies ids[0] but fails ids[2]
    // with this message.
    server->service().scriptDecision(ids[2], {"Failed", "Books are closed for April"});
    // The note holds only spaces, so it is left out of the body. The rejection below sends " twice
    // " and it goes out trimmed.
    const QList<Json> decided =
        runTask(api->stageDecide(companyId, {ids[0], ids[2]}, StageDecision::approve, "  "));
    EXPECT_EQ(lastBody("/account/tally/stage/decide"),
              SimJson({{"companyId", companyId}, {"ids", {ids[0], ids[2]}}, {"decision", "approve"}}));
    ASSERT_EQ(decided.size(), 2);
    EXPECT_EQ(StagedEntry::fromRow(decided[0]).status, "Applied");
    EXPECT_EQ(StagedEntry::fromRow(decided[1]).message, "Books are closed for April");
    const QList<Json> rejected =
        runTask(api->stageDecide(companyId, {ids[1]}, StageDecision::reject, " twice "));
    EXPECT_EQ(lastBody("/account/tally/stage/decide")["note"], "twice");
    EXPECT_EQ(StagedEntry::fromRow(rejected[0]).status, "Rejected");

    // Of the four, one was applied, one failed and one was rejected, which leaves one pending.
    EXPECT_EQ(runTask(api->stageCounts(companyId)), (StageCounts{0, 1}));
    const StageList all = runTask(api->stageList(companyId, std::nullopt, std::nullopt));
    EXPECT_EQ(lastBody("/account/tally/stage/list"), SimJson({{"companyId", companyId}}));
    EXPECT_EQ(all.counts,
              (QMap<QString, qint64>{{"Pending", 1}, {"Failed", 1}, {"Applied", 1}, {"Rejected", 1}}));

    // The lambda keeps the second client alive until the refusal is in hand. It asks about ids[3],
    // which is still pending, so the refusal can come only from the role.
    const ApiException staff = [&] {
        KovraApi staffClient(QString::fromStdString(server->url()));
        runTask(staffClient.login("staff", "staff"));
        return refusalOf(staffClient.stageDecide(companyId, {ids[3]}, StageDecision::approve, ""));
    }();
    EXPECT_EQ(staff.message(), "Only an Owner or a Partner can decide entries");
}

TEST_F(KovraApiEndToEndTest, EntriesForTallyAreScannedPulledAndReported) {
    login();
    const CompanyState company = runTask(api->registerCompany(demoCompany()));
    // The scan names the period whose entries are wanted for Tally; the pull below then hands them
    // out.
    runTask(api->stageScan(company.companyId, QDate(2026, 4, 1), QDate(2027, 3, 31)));
    EXPECT_EQ(lastBody("/account/tally/stage/scan"),
              SimJson({{"companyId", company.companyId}, {"from", "2026-04-01"}, {"to", "2027-03-31"}}));
    const QList<Json> pulled = runTask(api->stagePull(company.companyId, "guid-demo"));
    // The limit of 100 is added by the client, as the caller passes only the company.
    EXPECT_EQ(lastBody("/account/tally/stage/pull"),
              SimJson({{"companyId", company.companyId}, {"companyGuid", "guid-demo"}, {"limit", 100}}));
    ASSERT_EQ(pulled.size(), 4);
    std::vector<QString> kinds;
    for (const Json& row : pulled) {
        const StagedEntry entry = StagedEntry::fromRow(row);
        kinds.push_back(entry.kind);
        EXPECT_TRUE(entry.toTally());
        EXPECT_EQ(entry.status, "Approved");
    }
    // The order is checked as well: the two parties come ahead of the receipt and the payment.
    EXPECT_EQ(kinds, (std::vector<QString>{"Client", "Vendor", "Receipt", "Payment"}));
    EXPECT_EQ(StagedEntry::fromRow(pulled[2]).payload["partyName"], "Kovra Walk-in Customer");

    const StagedEntry client = StagedEntry::fromRow(pulled[0]);
    runTask(api->stageReport(
        {company.companyId, "guid-demo", client.stageId, true, QString("t-1"), std::nullopt, std::nullopt}));
    const StagedEntry receipt = StagedEntry::fromRow(pulled[2]);
    // A failure is reported with its reason, and the 300 characters are cut to 255 before sending.
    runTask(api->stageReport({company.companyId, "guid-demo", receipt.stageId, false, std::nullopt,
                              std::nullopt, QString(300, 'r')}));
    EXPECT_EQ(lastBody("/account/tally/stage/report")["message"].get<std::string>().size(), 255u);
    // Reporting the same entry again is refused with the state it already has, so a repeated
    // report cannot change the outcome.
    const ApiException twice = refusalOf(api->stageReport(
        {company.companyId, "guid-demo", client.stageId, true, QString("t-1"), 5, std::nullopt}));
    EXPECT_EQ(twice.message(),
              QString("ALREADY_DONE: entry %1 was reported already and is Applied").arg(*client.id));
    // Two of the four were reported, one as done and one as failed, and neither is handed out
    // again.
    EXPECT_EQ(runTask(api->stagePull(company.companyId, "guid-demo")).size(), 2);
    EXPECT_EQ(runTask(api->stageCounts(company.companyId)), (StageCounts{2, 0}));
}

TEST_F(KovraApiEndToEndTest, BackfillCountsThenLinks) {
    login();
    const qint64 companyId = syncBasics();
    // syncBasics() finished its own run, and a finished run takes no records, so the vouchers need
    // a new one.
    const qint64 run = runTask(api->runStart(companyId));
    // Both name ledgers that syncBasics() sent, so they are not rejected for an unknown ledger.
    const QList<Json> vouchers = {
        kovra_records::voucher(
            voucher("v-1", "Receipt", "RC/1", {{"HDFC Bank", 10, 0}, {"Sharma Stores", 0, 10}})),
        kovra_records::voucher(
            voucher("v-2", "Receipt", "RC/2", {{"HDFC Bank", 10, 0}, {"Sharma Stores", 0, 10}}))};
    runTask(api->upsert(UpsertKind::voucher, companyId, run, vouchers));
    // Counting changes nothing: the two candidates are still there for the apply that follows.
    // Once linked they are no longer candidates, and the last count is 0.
    const BackfillResult counted = runTask(api->backfill(companyId, BackfillMode::count));
    EXPECT_EQ(lastBody("/account/tally/link/backfill"),
              SimJson({{"companyId", companyId}, {"apply", false}}));
    EXPECT_EQ(counted.count("candidates"), 2);
    EXPECT_EQ(counted.count("duplicate"), 0);
    const BackfillResult linked = runTask(api->backfill(companyId, BackfillMode::apply));
    EXPECT_EQ(linked.count("linked"), 2);
    EXPECT_EQ(runTask(api->backfill(companyId, BackfillMode::count)).count("candidates"), 0);
}

TEST_F(KovraApiEndToEndTest, TheCatalogInvoicesEntriesAndBranches) {
    login();
    const qint64 companyId = syncBasics();
    const auto ids = accountIds();
    // The leading space and the lower-case letter are deliberate; the name must still match the
    // group "Client".
    const std::optional<qint64> clientGroup = runTask(api->groupId(" client"));
    ASSERT_TRUE(clientGroup);
    EXPECT_EQ(lastBody("/account/master/group/list"), SimJson({{"accountId", 501}}));
    EXPECT_FALSE(runTask(api->groupId("No Such Group")));
    const QList<Json> clients = runTask(api->accounts(*clientGroup));
    EXPECT_EQ(lastBody("/account/master/list"), SimJson({{"accountGroupId", {*clientGroup}}}));
    // Searched for by name, so the test does not depend on the position of the synced customer in
    // the list.
    const auto sharma = std::find_if(clients.begin(), clients.end(),
                                     [](const Json& row) { return row["account_name"] == "Sharma Stores"; });
    ASSERT_NE(sharma, clients.end()) << "the synced customer is a client";
    EXPECT_EQ(KovraApi::intOf((*sharma)["account_id"]), ids.at("Sharma Stores"));

    const QMap<qint64, QString> names = runTask(api->accountNames());
    EXPECT_EQ(names.value(ids.at("Sales")), "Sales") << "the synced income ledger is in the sales catalog";

    // A receipt approved on the service becomes an entry with its allocations, against an invoice that a
    // sale approved there made.
    const Json sale = {
        {"companyId", companyId},
        {"kind", "Sales"},
        {"guid", "s-1"},
        {"alterId", 60},
        {"date", "2026-04-08"},
        {"number", "SI/7"},
        {"action", "post"},
        {"narration", ""},
        {"partyId", ids.at("Sharma Stores")},
        {"branchName", "Head Office"},
        {"branchId", 1},
        {"total", "1180.00"},
        {"lines",
         Json::array({{{"accountId", ids.at("Sales")}, {"amount", "1180.00"}, {"description", nullptr}}})}};
    runTask(api->stageAdd(sale));
    const StageList listed = runTask(api->stageList(companyId, std::nullopt, QString("Pending")));
    // The sale is the only pending entry at this point, so the first row is the one just added.
    const qint64 saleId = *StagedEntry::fromRow(listed.rows[0]).id;
    runTask(api->stageDecide(companyId, {saleId}, StageDecision::approve, ""));
    // The receipt screen needs the invoices that receipts settle, so the request goes to the sales
    // list.
    const QList<Json> invoices = runTask(api->invoices(Screen::receipt));
    EXPECT_EQ(lastBody("/account/sales/transaction/list"),
              SimJson::parse(R"({"fromDate":"2000-01-01","toDate":"2100-12-31","searchStr":null})"));
    // The list can hold other invoices as well, so the rows are picked by the number of the sale.
    QList<Json> approvedSale;
    std::copy_if(invoices.begin(), invoices.end(), std::back_inserter(approvedSale),
                 [](const Json& row) { return row["journal_entry_number"] == "SI/7"; });
    ASSERT_EQ(approvedSale.size(), 2) << "the party's line and the sales line";
    const qint64 invoiceId = KovraApi::intOf(approvedSale[0]["journal_entry_id"]);

    // The allocation pays 500 of the 1180 invoiced, which leaves the balance of 680. The invoice
    // id is the one read back above, so the sale has to be approved before this can be built.
    const Json receipt = {{"companyId", companyId},
                          {"kind", "Receipt"},
                          {"guid", "r-1"},
                          {"alterId", 61},
                          {"date", "2026-04-09"},
                          {"number", "RC/3"},
                          {"action", "post"},
                          {"narration", "Cheque 12"},
                          {"partyId", ids.at("Sharma Stores")},
                          {"moneyId", ids.at("HDFC Bank")},
                          {"amount", "500.00"},
                          {"notes",
                           {{"allocations", Json::array({{{"invoiceId", invoiceId},
                                                          {"invoiceNumber", "SI/7"},
                                                          {"invoiceTotal", 1180.0},
                                                          {"amount", 500.0},
                                                          {"balance", 680.0}}})}}}};
    runTask(api->stageAdd(receipt));
    // The sale is decided by now, so the receipt is again the only pending entry.
    const qint64 receiptId =
        *StagedEntry::fromRow(runTask(api->stageList(companyId, std::nullopt, QString("Pending"))).rows[0])
             .id;
    runTask(api->stageDecide(companyId, {receiptId}, StageDecision::approve, ""));
    const QList<Json> entries = runTask(api->entries(Screen::receipt, ids.at("Sharma Stores")));
    EXPECT_EQ(lastBody("/account/receipt/list"),
              SimJson({{"idClient", ids.at("Sharma Stores")}, {"date", nullptr}}));
    ASSERT_EQ(entries.size(), 1);
    const SimJson notes = SimJson::parse(entries[0]["json_notes"].get<std::string>());
    EXPECT_EQ(notes["allocations"][0]["invoiceId"], invoiceId);
    // The entry's description carries the guid of the voucher, closed by a bracket, and so can be
    // traced back to it.
    EXPECT_NE(entries[0]["description"].get<std::string>().find("r-1]"), std::string::npos);

    const QList<Json> branches = runTask(api->branches());
    ASSERT_EQ(branches.size(), 1);
    EXPECT_EQ(branches[0]["branch_name"], "Head Office");
}

class KovraApiBranchesTest : public KovraApiEndToEndTest {
protected:
    SimJson seed() const override { return branchShapesSeed(); }
};

TEST_F(KovraApiBranchesTest, EveryReplyShapeGivesTheBranchObjects) {
    for (const char* shape : branchShapes) {
        // A client of its own for each shape, since the shape follows from the user who signs in.
        KovraApi client(QString::fromStdString(server->url()));
        runTask(client.login(shape, "x"));
        const QList<Json> branches = runTask(client.branches());
        // Whatever the shape, the caller gets the same two branches, the second with the id 7.
        ASSERT_EQ(branches.size(), 2) << shape;
        EXPECT_EQ(branches[0]["branch_name"], "Head Office") << shape;
        EXPECT_EQ(branches[1]["idBranch"], 7) << shape;
    }
}

TEST_F(KovraApiEndToEndTest, FaultsOfTheServiceBecomeItsFailures) {
    login();
    struct Case {
        kovrasim::Fault fault;
        // A refusal with a message passes that text on. Without one the client names the HTTP
        // status, and a reply that is not a JSON object is called unexpected. The text "1" does
        // not count as the status 1, so that reply is a refusal too.
        QString message;
    };
    const Case cases[] = {
        {kovrasim::Fault::refuse("Service is under maintenance"), "Service is under maintenance"},
        {kovrasim::Fault::refuse(std::nullopt), "Request failed (HTTP 200)"},
        {kovrasim::Fault::refuse(std::nullopt, 500), "Request failed (HTTP 500)"},
        {kovrasim::Fault::html502(), "Unexpected reply from the server (HTTP 502)"},
        {kovrasim::Fault::raw(200, "[1,2]"), "Unexpected reply from the server (HTTP 200)"},
        {kovrasim::Fault::raw(200, R"({"status":"1"})"), "Request failed (HTTP 200)"},
    };
    for (const Case& each : cases) {
        server->setFault("/account/tally/two-way/get", each.fault);
        const ApiException refused = refusalOf(api->twoWay());
        EXPECT_EQ(refused.message(), each.message);
        // None of these failures says anything about the session, so the client has to stay signed
        // in through all of them.
        EXPECT_FALSE(refused.sessionEnded());
        EXPECT_TRUE(api->signedIn());
    }
    server->clearFaults();
    EXPECT_EQ(runTask(api->twoWay()), (TwoWayState{true, ""}));
}

TEST_F(KovraApiEndToEndTest, ASlowServiceIsATimeOutWithinTheLimit) {
    login();
    // The delay of 3000 ms is far above the limit of 100 ms, so the time-out does not depend on
    // the speed of the machine.
    server->setFault("/account/tally/two-way/get", kovrasim::Fault::slow(std::chrono::milliseconds(3000)));
    EXPECT_THROW(
        runTask(api->post("/account/tally/two-way/get", Json::object(), std::chrono::milliseconds(100))),
        TimeoutFailure);
    server->setFault("/ca/login", kovrasim::Fault::slow(std::chrono::milliseconds(3000)));
    // A second client, because the first is signed in already and could not show that a timed-out
    // sign-in leaves no session.
    auto fresh = makeApi();
    EXPECT_THROW(runTask(fresh->login("demo", "demo", std::chrono::milliseconds(100))), TimeoutFailure);
    EXPECT_FALSE(fresh->signedIn());
}

TEST_F(KovraApiEndToEndTest, ASessionThatEndsMidwayStopsTheCallsAfterIt) {
    login();
    const CompanyState company = runTask(api->registerCompany(demoCompany()));
    const qint64 run = runTask(api->runStart(company.companyId));
    // The first upsert goes through and the second loses the session, as happens when a session
    // ends in the middle of a run.
    server->setFault("/account/tally/group/upsert",
                     kovrasim::Fault::endSession(kovrasim::SessionEnd::Unauthorized).after(1));
    const QList<Json> groups = {kovra_records::group({"g-debtors", "Sundry Debtors", "", 3}, "Assets")};
    runTask(api->upsert(UpsertKind::group, company.companyId, run, groups));
    const ApiException expired = refusalOf(api->upsert(UpsertKind::group, company.companyId, run, groups));
    EXPECT_TRUE(expired.sessionEnded());
    // Without a session even closing the run fails, and the message is the client's own, not the
    // server's.
    EXPECT_EQ(refusalOf(api->runFinish({run, RunStatus::failed, 0, 0, 0, 1, 0, 0})).message(),
              "Not signed in");
}

} // namespace
} // namespace kovra_sim_testing

namespace kovra_sim_testing {
namespace {

// A firm whose service writes ids and counts as text and staged payloads as JSON text.
class KovraApiLooseFirmTest : public KovraApiEndToEndTest {
protected:
    SimJson seed() const override {
        // Starts from the usual test seed and changes only how the first firm writes its values,
        // so the calls can expect the results of an ordinary firm.
        SimJson seeded = testSeed();
        seeded["firms"][0]["looseNumbers"] = true;
        seeded["firms"][0]["payloadAsText"] = true;
        return seeded;
    }
};

TEST_F(KovraApiLooseFirmTest, IdsCountsAndPayloadsWrittenAsTextReadTheSame) {
    login();
    const qint64 companyId = syncBasics();
    EXPECT_EQ(companyId, server->service().company("guid-demo")["id"]);
    // The mark that syncBasics() reported, read from text.
    EXPECT_EQ(runTask(api->registerCompany(demoCompany())).lastMasterAlterId, 13);
    for (int i = 1; i <= 4; ++i) {
        runTask(api->stageAdd(journal(companyId, QString("v-%1").arg(i), "100.00")));
    }
    const StageList first = runTask(api->stageList(companyId, std::nullopt, QString("Pending")));
    ASSERT_TRUE(first.nextCursor) << "a cursor written as text still pages";
    EXPECT_EQ(first.counts.value("Pending"), 4);
    const StagedEntry entry = StagedEntry::fromRow(first.rows[0]);
    // The id is kept twice: stageId as the service wrote it, to be sent back unchanged, and id as
    // the number to compute with.
    EXPECT_TRUE(entry.stageId.is_string());
    ASSERT_TRUE(entry.id);
    EXPECT_EQ(entry.payload["lines"][0]["debit"], "100.00") << "the payload text is read as the proposal";
    EXPECT_EQ(runTask(api->stageList(companyId, first.nextCursor, QString("Pending"))).rows.size(), 1);
    EXPECT_EQ(runTask(api->stageCounts(companyId)), (StageCounts{0, 4}));

    runTask(api->stageScan(companyId, QDate(2026, 4, 1), QDate(2027, 3, 31)));
    const QList<Json> pulled = runTask(api->stagePull(companyId, "guid-demo"));
    ASSERT_FALSE(pulled.isEmpty());
    const StagedEntry pulledEntry = StagedEntry::fromRow(pulled[0]);
    runTask(api->stageReport(
        {companyId, "guid-demo", pulledEntry.stageId, true, QString("t-1"), 3, std::nullopt}));
    EXPECT_EQ(lastBody("/account/tally/stage/report")["stageId"], pulled[0]["stage_id"])
        << "echoed as it came";
    // The reported entry is no longer handed out, so the service recognised the id in the form it
    // was echoed.
    EXPECT_EQ(runTask(api->stagePull(companyId, "guid-demo")).size(), pulled.size() - 1);
}

} // namespace
} // namespace kovra_sim_testing

namespace kovra_sim_testing {
namespace {

TEST_F(KovraApiEndToEndTest, SignInRepliesThatAreNotASessionFail) {
    struct Case {
        kovrasim::Fault fault;
        QString message;
    };
    // A sign-in needs HTTP 200, the number 1 as its status and a token that is not empty. The
    // first four rows each break one of these: an empty token, no token, HTTP 201 and a status
    // written as text.
    const Case cases[] = {
        {kovrasim::Fault::raw(200, R"({"status":1,"sessionToken":"","data":{}})"), "Sign-in failed"},
        {kovrasim::Fault::raw(200, R"({"status":1,"data":{}})"), "Sign-in failed"},
        {kovrasim::Fault::raw(201, R"({"status":1,"sessionToken":"abc","data":{}})"), "Sign-in failed"},
        {kovrasim::Fault::raw(200, R"({"status":"1","sessionToken":"abc","message":"Try later"})"),
         "Try later"},
        {kovrasim::Fault::refuse("Account locked", 401), "Account locked"},
        {kovrasim::Fault::html502(), "Unexpected reply from the server (HTTP 502)"},
    };
    for (const Case& each : cases) {
        server->setFault("/ca/login", each.fault);
        const ApiException refused = refusalOf(api->login("demo", "demo"));
        EXPECT_EQ(refused.message(), each.message);
        // Holds for the 401 as well: during a sign-in it means a refusal, not an expired session.
        EXPECT_FALSE(refused.sessionEnded());
        EXPECT_FALSE(api->signedIn());
    }
}

TEST_F(KovraApiEndToEndTest, A401EndsTheSessionEvenWithASuccessEnvelope) {
    login();
    // The envelope claims success, but the HTTP status outranks it.
    server->setFault("/account/tally/two-way/get",
                     kovrasim::Fault::raw(401, R"({"status":1,"data":{"rs0":[]}})"));
    const ApiException expired = refusalOf(api->twoWay());
    EXPECT_TRUE(expired.sessionEnded());
    EXPECT_FALSE(api->signedIn());
}

// The call's result is not wanted here, only whether it fails.
template <typename T>
Task<> ignoring(Task<T> task) {
    // Gives calls with different results the one type that the table below stores. An exception of
    // the inner task passes through co_await to the caller.
    co_await std::move(task);
}

TEST_F(KovraApiEndToEndTest, RepliesWithoutTheRowsAnEndpointNeedsAreItsOwnFailures) {
    login();
    // Company and run are made before any fault is set, since the calls under test need valid ids.
    const CompanyState company = runTask(api->registerCompany(demoCompany()));
    const qint64 run = runTask(api->runStart(company.companyId));
    const QList<Json> groups = {kovra_records::group({"g-debtors", "Sundry Debtors", "", 3}, "Assets")};
    const Json item = kovra_records::stockItem(TallyLedger{"i-1", "Cotton Shirt M", "", std::nullopt,
                                                           std::nullopt, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, std::nullopt, 30},
                                               "Sales Accounts");
    struct Case {
        std::string path;
        std::string body;
        // A function and not a finished task, so that the call is made after its fault is in
        // place.
        std::function<Task<>()> call;
        QString message;
    };
    const Case cases[] = {
        {"/account/tally/company/register", R"({"status":1,"data":{"rs0":[]}})",
         [&] { return ignoring(api->registerCompany(demoCompany())); },
         "The server did not return the company"},
        {"/account/tally/run/start", R"({"status":1,"data":{}})",
         [&] { return ignoring(api->runStart(company.companyId)); }, "The server did not return a run id"},
        {"/account/tally/group/upsert", R"({"status":1,"data":{"results":{}}})",
         [&] { return ignoring(api->upsert(UpsertKind::group, company.companyId, run, groups)); },
         "Unexpected reply to the upsert"},
        {"/account/tally/item/upsert", R"({"status":1,"data":{"results":[{"action":"created"}]}})",
         [&] { return ignoring(api->itemUpsert(company.companyId, item)); }, "not saved"},
        {"/account/tally/item/upsert",
         R"({"status":1,"data":{"results":[{"action":"error","message":"Group is closed"}]}})",
         [&] { return ignoring(api->itemUpsert(company.companyId, item)); }, "Group is closed"},
    };
    for (const Case& each : cases) {
        // Used up by the one call, so two rows can share a path and nothing is left over for the
        // next.
        server->setFault(each.path, kovrasim::Fault::raw(200, each.body).only(1));
        // A row with a message of its own passes it on, such as "Group is closed"; an item row
        // with neither an account nor a message becomes "not saved".
        EXPECT_EQ(refusalOf(each.call()).message(), each.message) << each.path;
    }
}

TEST_F(KovraApiEndToEndTest, WithoutABillingAccountNoGroupIsAskedFor) {
    // This user's sign-in reply gives no billing account, and the group list cannot be asked for
    // without one.
    login("shape-bare", "secret");
    const std::size_t sent = server->requests().size();
    const ApiException refused = refusalOf(api->groupId("Client"));
    EXPECT_EQ(refused.message(), "The sign-in reply has no billing_account_id");
    // The count is unchanged, so the refusal was made before anything was sent.
    EXPECT_EQ(server->requests().size(), sent);
}

TEST_F(KovraApiEndToEndTest, AccountNamesLeaveOutACatalogThatIsRefused) {
    login();
    syncBasics();
    // The purchase catalog stays refused to the end of the test, while the sales catalog still
    // gives its names.
    server->setFault("/account/purchase/transaction/catalog", kovrasim::Fault::refuse("Not in your plan"));
    const QMap<qint64, QString> names = runTask(api->accountNames());
    EXPECT_EQ(names.value(accountIds().at("Sales")), "Sales");
    server->setFault("/account/sales/transaction/catalog",
                     kovrasim::Fault::endSession(kovrasim::SessionEnd::Unauthorized));
    // With both catalogs failing the map is empty and no exception is thrown, so a caller learns
    // of the ended session only from its next call.
    EXPECT_TRUE(runTask(api->accountNames()).isEmpty()) << "even an expired session is left out";
}

} // namespace
} // namespace kovra_sim_testing
