/*
 * Gives staging tests a seeded service, ready-made JSON proposals and short calls that send them
 * to the stage endpoints. seed() names accounts and invoices by text; SetUp() then signs in,
 * registers the company and looks up the ids of those accounts in the service's dump. The builders
 * that begin with start() read companyId and accounts, so they need SetUp() to have run. entry()
 * and invoiceId() read the dump too, so a test can compare an answer with the stored state.
 */
#include "staging_fixture.h"

namespace kovra_sim_testing {

namespace {

struct SeededAccount {
    const char* name;
    const char* group;
};

// Names must be unique, because SetUp() keys the accounts map by name and compares its size with
// this table; each group must exist in the firm's accountGroups.
const SeededAccount seededAccounts[] = {
    {"Cash", "Cash-in-Hand"},    {"HDFC Bank", "Bank Accounts"},    {"SBI", "Bank Accounts"},
    {"Sales", "Sales Accounts"}, {"Purchase", "Purchase Accounts"}, {"Office Rent", "Indirect Expenses"},
    {"Sharma Stores", "Client"}, {"Iyer Agencies", "Vendor"},
};

SimJson invoice(const char* kind, const char* number, const char* date, const char* party, double total) {
    return {{"kind", kind}, {"number", number}, {"date", date}, {"party", party}, {"total", total}};
}

} // namespace

SimJson StagingFixture::seed() const {
    SimJson seeded = testSeed();
    SimJson& firm = seeded["firms"][0];
    for (const SeededAccount& account : seededAccounts) {
        firm["accounts"].push_back({{"name", account.name}, {"group", account.group}});
    }
    firm["invoices"].push_back(invoice("sales", "INV-1", "2026-04-10", "Sharma Stores", 1180));
    // Verma Traders is not in seededAccounts, so accounts has no id for this party and
    // accounts.at() would throw.
    firm["invoices"].push_back(invoice("sales", "INV-2", "2026-04-11", "Verma Traders", 500));
    firm["invoices"].push_back(invoice("purchase", "B-9", "2026-04-12", "Iyer Agencies", 300));
    return seeded;
}

void StagingFixture::SetUp() {
    // The base runs first, since server is read below; the token then has to exist before
    // registerCompany().
    SimFixture::SetUp();
    token = signIn("demo", "demo");
    companyId = registerCompany(token, "guid-demo");
    const SimJson firm = server->service().dump()["firms"][0];
    // The seed ties an account to its group by name, the dump by groupId, so the group is found
    // first and its id compared. The group counts too, as one account name may stand under several
    // groups.
    for (const SeededAccount& seeded : seededAccounts) {
        for (const SimJson& group : firm["accountGroups"]) {
            for (const SimJson& account : firm["accounts"]) {
                if (group["name"] == seeded.group && account["groupId"] == group["id"] &&
                    account["name"] == seeded.name) {
                    accounts[seeded.name] = account["id"];
                }
            }
        }
    }
    // A missing account or group leaves fewer than the eight entries; the fatal failure keeps the
    // test body from running, where accounts.at() would throw instead.
    ASSERT_EQ(accounts.size(), std::size(seededAccounts));
}

SimJson StagingFixture::start(const std::string& kind, const std::string& guid, int alterId,
                              const std::string& date, const std::string& number,
                              const std::string& narration) const {
    return {{"companyId", companyId}, {"kind", kind},     {"guid", guid},     {"alterId", alterId},
            {"date", date},           {"number", number}, {"action", "post"}, {"narration", narration}};
}

// Both lines take the same amount text, so the voucher balances whatever the amount is. The text
// isn't checked here, so it reaches the proposal exactly as the test wrote it.
SimJson StagingFixture::journal(const std::string& guid, const std::string& number,
                                const std::string& amount) const {
    SimJson made = start("Journal", guid, 50, "2026-04-05", number, "Provision");
    made["lines"] = {{{"accountId", accounts.at("Cash")}, {"debit", amount}},
                     {{"accountId", accounts.at("HDFC Bank")}, {"credit", amount}}};
    return made;
}

SimJson StagingFixture::contra(const std::string& guid) const {
    SimJson made = start("Contra", guid, 52, "2026-04-07", "CT/4", "Transfer");
    made["lines"] = {{{"accountId", accounts.at("HDFC Bank")}, {"debit", "2500.00"}},
                     {{"accountId", accounts.at("SBI")}, {"credit", "2500.00"}}};
    return made;
}

SimJson StagingFixture::sale(const std::string& guid) const {
    SimJson made = start("Sales", guid, 53, "2026-04-08", "SI/7", "");
    made["partyId"] = accounts.at("Sharma Stores");
    made["branchId"] = 1;
    made["branchName"] = "Head Office";
    made["total"] = "1180.00";
    // The figures agree: 1 x 1000 plus 18 percent (180) is 1180, the same as the line amount and
    // the voucher total. The detail holds numbers where the amounts around it are text.
    const SimJson detail = {
        {"quantity", 1}, {"uom", nullptr}, {"unitPrice", 1000}, {"gstRate", 18}, {"total", 1180}};
    made["lines"] = {{{"accountId", accounts.at("Sales")}, {"amount", "1180.00"}, {"description", detail}}};
    return made;
}

SimJson StagingFixture::purchase(const std::string& guid) const {
    SimJson made = start("Purchase", guid, 54, "2026-04-09", "INV/77", "Stationery");
    made["partyId"] = accounts.at("Iyer Agencies");
    made["branchName"] = "";
    made["total"] = "300.00";
    made["lines"] = {
        {{"accountId", accounts.at("Purchase")}, {"amount", "300.00"}, {"description", nullptr}}};
    return made;
}

SimJson StagingFixture::receipt(const std::string& guid, const std::string& amount) const {
    SimJson made = start("Receipt", guid, 51, "2026-04-06", "RC/9", "Cheque 12");
    made["partyId"] = accounts.at("Sharma Stores");
    made["moneyId"] = accounts.at("HDFC Bank");
    made["amount"] = amount;
    return made;
}

// The receipt's amount is text from money(), the allocation's figures are numbers. With settled at
// 1000 the balance is 180; above 1180 it goes negative, as nothing is clamped. The total repeats
// INV-1's figure in seed(), so the two must change together.
SimJson StagingFixture::settlingReceipt(const std::string& guid, double settled) const {
    SimJson proposal = receipt(guid, kovrasim::money(settled));
    proposal["notes"] = {{"allocations",
                          {{{"invoiceId", invoiceId("INV-1")},
                            {"invoiceNumber", "INV-1"},
                            {"invoiceTotal", 1180.0},
                            {"amount", settled},
                            {"balance", 1180.0 - settled}}}}};
    return proposal;
}

SimJson StagingFixture::payment(const std::string& guid) const {
    SimJson made = start("Payment", guid, 55, "2026-04-10", "PY/3", "Bill B-9");
    made["partyId"] = accounts.at("Iyer Agencies");
    made["moneyId"] = accounts.at("Cash");
    made["amount"] = "300.00";
    return made;
}

SimJson StagingFixture::removal(const SimJson& post, const std::string& reason) {
    SimJson made = SimJson::object();
    // post must hold all six keys, since reading a missing key of a const object is undefined;
    // narration, lines and amounts are left out.
    for (const char* key : {"companyId", "kind", "guid", "alterId", "date", "number"}) {
        made[key] = post[key];
    }
    made["action"] = "void";
    made["reason"] = reason;
    // For contra() with the default reason this gives "Void Contra CT/4 of 2026-04-07
    // (Cancelled)".
    made["summary"] = "Void " + post["kind"].get<std::string>() + " " + post["number"].get<std::string>() +
                      " of " + post["date"].get<std::string>() + " (" + reason + ")";
    return made;
}

Answer StagingFixture::propose(const SimJson& proposal) const {
    return post("/account/tally/stage/add", proposal, token);
}

// EXPECT rather than ASSERT, because a fatal assertion can't return a value; after a refusal the
// test goes on, with 0 if the row has no stage_id.
std::int64_t StagingFixture::add(const SimJson& proposal) const {
    const Answer answer = propose(proposal);
    EXPECT_TRUE(answer.ok()) << answer.body;
    return answer.firstRow().value("stage_id", std::int64_t{0});
}

Answer StagingFixture::list(const SimJson& extra) const {
    SimJson body = {{"companyId", companyId}};
    // Keys in extra win, so a test can replace companyId as well as add keys.
    body.update(extra);
    return post("/account/tally/stage/list", body, token);
}

SimJson StagingFixture::decide(const std::vector<std::int64_t>& ids, const std::string& decision,
                               const std::optional<std::string>& note, const std::string& session) const {
    SimJson body = {{"companyId", companyId}, {"ids", ids}, {"decision", decision}};
    // Without a note the key is absent; an empty note is still sent as empty text.
    if (note) {
        body["note"] = *note;
    }
    const Answer answer = post("/account/tally/stage/decide", body, session.empty() ? token : session);
    EXPECT_TRUE(answer.ok()) << answer.body;
    return answer.data()["rs0"];
}

SimJson StagingFixture::entry(std::int64_t id) const {
    const SimJson staged = server->service().dump()["staged"];
    for (const SimJson& each : staged) {
        if (each["stage_id"] == id) {
            return each;
        }
    }
    return nullptr;
}

std::int64_t StagingFixture::invoiceId(const std::string& number) const {
    const SimJson invoices = server->service().dump()["firms"][0]["invoices"];
    for (const SimJson& each : invoices) {
        if (each["number"] == number) {
            return each["id"];
        }
    }
    ADD_FAILURE() << "no invoice " << number;
    return 0;
}

// The order matters: ledgers name a group and vouchers name ledgers, so each must be known before
// it is used.
void StagingFixture::syncVouchers(const SimJson& vouchers) const {
    const std::int64_t run = runStart(token, companyId);
    const auto send = [&](const std::string& word, const std::string& key, const SimJson& records) {
        const Answer answer = post("/account/tally/" + word + "/upsert",
                                   {{"companyId", companyId}, {"runId", run}, {key, records}}, token);
        ASSERT_TRUE(answer.ok()) << answer.body;
    };
    send("group", "groups",
         {{{"guid", "g-bank"},
           {"name", "Bank Accounts"},
           {"nature", "Assets"},
           {"parent", ""},
           {"alterId", 1}}});
    send("ledger", "ledgers",
         {{{"guid", "l-hdfc"}, {"name", "HDFC Bank"}, {"group", "Bank Accounts"}, {"alterId", 2}},
          {{"guid", "l-sbi"}, {"name", "SBI"}, {"group", "Bank Accounts"}, {"alterId", 3}}});
    send("voucher", "vouchers", vouchers);
}

// Debit and credit are both 10, so the record balances, and its ledgers are the two that
// syncVouchers() sends beforehand.
SimJson StagingFixture::contraRecord(const std::string& guid, const std::string& number,
                                     const std::string& date, int alterId) {
    return {{"guid", guid},
            {"alterId", alterId},
            {"date", date},
            {"type", "Contra"},
            {"number", number},
            {"narration", ""},
            {"lines",
             {{{"ledger", "HDFC Bank"}, {"debit", 10}, {"credit", 0}},
              {{"ledger", "SBI"}, {"debit", 0}, {"credit", 10}}}}};
}

} // namespace kovra_sim_testing
