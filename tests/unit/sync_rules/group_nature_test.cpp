/*
 * Checks the rules that turn Tally groups and ledgers into records for the service: the nature
 * found by climbing a group's parents, the tests that ask whether a group or ledger lies under a
 * known group, and the exact JSON of the records. The fixture loads a group table and a ledger
 * table, and the tests that start from a ledger name need both: the name leads to its group in the
 * first lookup, and the climb goes on from there. Tests that need another layout hand in their own
 * tables or build their own GroupNature. Nothing is fetched along the way, because the rules work
 * on the tables they were given.
 */
#include "api/kovra_api.h"
#include "sync/group_nature.h"
#include "tally/tally_source.h"
#include "tally/tally_xml.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace {

// The rules never reach Tally or the service in these tests.
class UnusedSource final : public TallySource {
public:
    // None of these four is a coroutine, as their bodies hold no co_return, so the exception
    // leaves at the call itself and not when the task is awaited. A rule that began to read for
    // itself would fail its test at once.
    Task<QList<TallyGroup>> groups() override { throw std::logic_error("not read"); }
    Task<QList<TallyLedger>> ledgers(qint64) override { throw std::logic_error("not read"); }
    Task<QList<TallyLedger>> stockItems() override { throw std::logic_error("not read"); }
    Task<QList<TallyVoucher>> vouchers(QDate, QDate, qint64) override { throw std::logic_error("not read"); }
};

// The GUID is derived from the name, so group("Loop A", "Loop B") has the GUID "g-Loop A". The
// record tests rely on this when they spell out the expected JSON.
TallyGroup group(const QString& name, const QString& parent, qint64 alterId = 1) {
    return {.guid = QStringLiteral("g-") + name, .name = name, .parent = parent, .alterId = alterId};
}

// The fields not set here keep their defaults, which the record tests expect to see as null for
// the opening balance, GSTIN and PAN. The fixed alterId of 7 turns up in each expected ledger
// record.
TallyLedger ledger(const QString& name, const QString& parent) {
    TallyLedger made;
    made.guid = QStringLiteral("l-") + name;
    made.name = name;
    made.parent = parent;
    made.alterId = 7;
    return made;
}

// A company's groups as Tally usually lays them out, with a few of the firm's own.
QList<TallyGroup> companyGroups() {
    // An empty parent marks a primary group. The firm's own groups sit one level below the
    // standard ones, so a test on "Mumbai Debtors" has to climb through "Sundry Debtors" to reach
    // "Current Assets". "Loop A" and "Loop B" name each other as parent and so check that a climb
    // comes to an end.
    return {
        group("Current Assets", ""),
        group("Current Liabilities", ""),
        group("Purchase Accounts", ""),
        group("Sales Accounts", ""),
        group("Loans (Liability)", ""),
        group("Sundry Debtors", "Current Assets"),
        group("Sundry Creditors", "Current Liabilities"),
        group("Bank Accounts", "Current Assets"),
        group("Cash-in-Hand", "Current Assets"),
        group("Bank OD A/c", "Loans (Liability)"),
        group("Duties & Taxes", "Current Liabilities"),
        group("GST Output", "Duties & Taxes"),
        group("Mumbai Debtors", "Sundry Debtors"),
        group("Import Suppliers", "Sundry Creditors"),
        group("Savings Banks", "Bank Accounts"),
        group("SUNDRY DEBTORS (OLD)", "Current Assets"),
        group("Loop A", "Loop B"),
        group("Loop B", "Loop A"),
    };
}

// GoogleTest builds a new fixture for each test, so a test may replace the tables without changing
// what the next one sees.
class GroupNatureTest : public ::testing::Test {
protected:
    GroupNatureTest() {
        rules.setGroups(companyGroups());
        // Each ledger is placed to lead to one answer: the first two to a customer and a supplier
        // through a group of the firm's own, the next three to money by three different groups,
        // "CGST" to tax through "GST Output", and the rest to none of these.
        rules.setLedgers({
            ledger("Acme Retail", "Mumbai Debtors"),
            ledger("Steel Mills", "Import Suppliers"),
            ledger("HDFC Savings", "Savings Banks"),
            ledger("Petty Cash", "Cash-in-Hand"),
            ledger("SBI OD", "Bank OD A/c"),
            ledger("CGST", "GST Output"),
            ledger("Purchases", "Purchase Accounts"),
            ledger("Sales", "Sales Accounts"),
            ledger("Looping", "Loop A"),
        });
    }

    // The source and the client must stay above the rules. Members are built in the order of
    // declaration, and the rules are built from both; on the way out the rules are destroyed
    // first.
    UnusedSource source;
    KovraApi api{QStringLiteral("http://127.0.0.1:1")};
    GroupNature rules{source, api, 5, CallsAhead()};
};

// Natures

struct NatureCase {
    const char* label;
    // The table the climb may use. The subject need not be in it, since natureOf takes the subject
    // itself and looks up just its ancestors.
    QList<TallyGroup> groups;
    TallyGroup subject;
    // Absent when the chain does not lead to a primary group that is known by name.
    std::optional<QString> nature;
};

// A chain of levels groups above the subject; the topmost is the primary group "Fixed Assets".
NatureCase chainCase(const char* label, int levels, std::optional<QString> nature) {
    // With levels = 3 the loop adds "Level 1" under "Level 2" and "Level 2" under "Level 3". The
    // parent of "Level 2" is then changed to "Fixed Assets", which is appended as the third group.
    // The table therefore holds exactly as many groups as levels says, the primary group included.
    QList<TallyGroup> groups;
    for (int level = 1; level < levels; ++level) {
        groups.append(
            group(QStringLiteral("Level %1").arg(level), QStringLiteral("Level %1").arg(level + 1)));
    }
    // Needs levels to be at least 2: with 1 the loop adds nothing, and last() must not be called
    // on an empty list.
    groups.last().parent = QStringLiteral("Fixed Assets");
    groups.append(group("Fixed Assets", ""));
    return {label, groups, group("Subject", "Level 1"), std::move(nature)};
}

// The climb goes by exact names and stops at a group without a parent or at a parent missing from
// the table; the name it stopped at must then be a primary one. The two chain cases hold the limit
// from both sides: 24 ancestors still give "Assets", while one more gives nothing although the
// chain does end in "Fixed Assets".
TEST(NatureOf, ClimbsParentsToAPrimaryGroup) {
    // In the case of the namesakes the earlier "Shared" would give "Income" and the later gives
    // "Assets", so the result shows which of them the table kept.
    const std::vector<NatureCase> cases{
        {"a primary group", {}, group("Current Assets", ""), "Assets"},
        {"a group under a listed primary group",
         {group("Current Assets", "")},
         group("Sundry Debtors", "Current Assets"),
         "Assets"},
        {"a parent that Tally did not list is the primary group itself",
         {},
         group("Sundry Debtors", "Current Assets"),
         "Assets"},
        {"names of primary groups are matched exactly", {}, group("Debtors", "current assets"), std::nullopt},
        {"a primary group with a name of its own", {}, group("My Assets", ""), std::nullopt},
        {"an unlisted parent that is no primary group", {}, group("Child", "Nowhere"), std::nullopt},
        {"a loop of two parents", {group("A", "B"), group("B", "A")}, group("A", "B"), std::nullopt},
        {"a group that is its own parent", {group("Self", "Self")}, group("Self", "Self"), std::nullopt},
        {"of two namesakes the later wins",
         {group("Shared", "Sales Accounts"), group("Shared", "Fixed Assets")},
         group("Child", "Shared"),
         "Assets"},
        chainCase("24 groups above the subject resolve", 24, "Assets"),
        chainCase("25 groups above the subject do not", 25, std::nullopt),
    };
    for (const NatureCase& item : cases) {
        EXPECT_EQ(natureOf(item.subject, groupsByName(item.groups)), item.nature) << item.label;
    }
}

// The size check and the loop need each other: the loop finds a name that is missing or has the
// wrong nature, and the size finds a name that was added to the rules without a row here.
TEST(NatureOf, EveryPrimaryGroupHasItsNature) {
    const std::vector<std::pair<QString, QString>> expected{
        {"Branch / Divisions", "Liabilities"},
        {"Capital Account", "Liabilities"},
        {"Current Assets", "Assets"},
        {"Current Liabilities", "Liabilities"},
        {"Direct Expenses", "Expenses"},
        {"Direct Incomes", "Income"},
        {"Fixed Assets", "Assets"},
        {"Indirect Expenses", "Expenses"},
        {"Indirect Incomes", "Income"},
        {"Investments", "Assets"},
        {"Loans (Liability)", "Liabilities"},
        {"Misc. Expenses (ASSET)", "Assets"},
        {"Purchase Accounts", "Expenses"},
        {"Sales Accounts", "Income"},
        {"Suspense A/c", "Liabilities"},
    };
    EXPECT_EQ(primaryNatures().size(), static_cast<qsizetype>(expected.size()));
    for (const auto& [name, nature] : expected) {
        // With an empty table the group's own name decides here, and in the next check the name of
        // a parent that is not listed.
        EXPECT_EQ(natureOf(group(name, ""), {}), nature) << name.toStdString();
        EXPECT_EQ(natureOf(group("Child", name), {}), nature) << name.toStdString();
    }
}

// Tally writes the parent of a primary group as "&#4; Primary"; read through the parser it is empty, so
// the group's own name decides.
TEST(NatureOf, GroupsReadFromTallyUnderPrimary) {
    const QByteArray reply("<ENVELOPE><BODY><DATA><COLLECTION>\r\n"
                           " <GROUP NAME=\"Capital Account\"><GUID>g-cap</GUID>"
                           "<PARENT TYPE=\"String\">&#4; Primary</PARENT><ALTERID> 3</ALTERID></GROUP>\r\n"
                           " <GROUP NAME=\"Reserves &amp; Surplus\"><GUID>g-res</GUID>"
                           "<PARENT TYPE=\"String\">Capital Account</PARENT><ALTERID> 4</ALTERID></GROUP>\r\n"
                           "</COLLECTION></DATA></BODY></ENVELOPE>\r\n");
    // Going through the real parser ties the two together: the nature is right only if the parser
    // turns the marked parent into an empty one and decodes the entity in the second name.
    const QList<TallyGroup> groups = TallyXml::parseGroups(reply);
    // Fatal on a mismatch, because the lines below index both groups.
    ASSERT_EQ(groups.size(), 2);
    const GroupsByName table = groupsByName(groups);
    EXPECT_EQ(natureOf(groups[0], table), QStringLiteral("Liabilities"));
    // This one takes a step: its parent "Capital Account" is in the table with no parent of its
    // own, so the climb ends there and takes its nature.
    EXPECT_EQ(natureOf(groups[1], table), QStringLiteral("Liabilities"));
}

// The name goes into the text as it is, so quotes inside it are neither escaped nor removed. The
// parent is not mentioned.
TEST(NatureOf, UnknownNatureText) {
    EXPECT_EQ(unknownNatureText(group("Odd \"One\"", "Nowhere")),
              QStringLiteral("Cannot tell the nature of group \"Odd \"One\"\": its parent chain does not end "
                             "in a Tally primary group"));
}

// Under a group

TEST_F(GroupNatureTest, IsUnderComparesLowerCasedNamesAlongTheChain) {
    struct Case {
        // Both an absent name and an empty one are under nothing.
        std::optional<QString> name;
        // Must already be in lower case, since the names of the chain are lowered for the
        // comparison and the expected matches here depend on that.
        const char* target;
        bool under;
    };
    // "Loop A" is under "loop b" because the match is found before the chain comes round again;
    // with a target outside the loop the climb must give up and answer false.
    const std::vector<Case> cases{
        {"Sundry Debtors", "sundry debtors", true}, // the starting group counts
        {"Mumbai Debtors", "sundry debtors", true},
        {"Mumbai Debtors", "current assets", true},
        {"Mumbai Debtors", "sundry creditors", false},
        {"SUNDRY DEBTORS", "sundry debtors", true},   // not listed, but itself the target in lower case
        {"Sundry Debtors ", "sundry debtors", false}, // names are not trimmed
        {"Savings Banks", "bank accounts", true},
        {"Loop A", "loop b", true},
        {"Loop A", "current assets", false}, // a loop ends without the target
        {"Loop B", "sundry debtors", false},
        {"", "sundry debtors", false},
        {std::nullopt, "sundry debtors", false},
        {"Not Listed", "current assets", false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(rules.isUnder(item.name, QString::fromLatin1(item.target)), item.under)
            << item.name.value_or("(absent)").toStdString() << " under " << item.target;
    }
    // These two are the same test with a fixed target. "sundry creditors" is not listed in that
    // spelling, yet it counts as a creditor because the starting name itself is compared in lower
    // case.
    EXPECT_TRUE(rules.isDebtor("Mumbai Debtors"));
    EXPECT_FALSE(rules.isDebtor("Import Suppliers"));
    EXPECT_TRUE(rules.isCreditor("Import Suppliers"));
    EXPECT_TRUE(rules.isCreditor("sundry creditors"));
    EXPECT_FALSE(rules.isCreditor("Mumbai Debtors"));
}

// Tests on ledgers

TEST_F(GroupNatureTest, LedgerTestsLookAtTheLedgersGroup) {
    // Here the argument is the name of a ledger, not of a group. Each row gives all four answers,
    // so a ledger that slipped into a second class would be noticed.
    struct Case {
        const char* ledger;
        bool money;
        bool tax;
        bool customer;
        bool supplier;
    };
    // "SBI OD" counts as money although its group stands under "Loans (Liability)", so the
    // overdraft group must be recognised by itself. Ledger names are matched exactly: "acme
    // retail" is as unknown as "Not A Ledger", and an unknown ledger belongs to no class.
    const std::vector<Case> cases{
        {"Acme Retail", false, false, true, false},   {"Steel Mills", false, false, false, true},
        {"HDFC Savings", true, false, false, false},  {"Petty Cash", true, false, false, false},
        {"SBI OD", true, false, false, false},        {"CGST", false, true, false, false},
        {"Purchases", false, false, false, false},    {"Looping", false, false, false, false},
        {"Not A Ledger", false, false, false, false}, {"acme retail", false, false, false, false},
    };
    for (const Case& item : cases) {
        const QString name = QString::fromLatin1(item.ledger);
        EXPECT_EQ(rules.isMoney(name), item.money) << item.ledger;
        EXPECT_EQ(rules.isTax(name), item.tax) << item.ledger;
        EXPECT_EQ(rules.isCustomerLedger(name), item.customer) << item.ledger;
        EXPECT_EQ(rules.isSupplierLedger(name), item.supplier) << item.ledger;
    }
}

TEST_F(GroupNatureTest, LedgerGroupKeepsTheLaterOfTwoNamesakes) {
    // The two parents lead to opposite classes, so the checks below show that the second entry
    // replaced the first and was not merged with it.
    rules.setLedgers({ledger("Twin", "Sundry Creditors"), ledger("Twin", "Sundry Debtors")});
    EXPECT_TRUE(rules.isCustomerLedger("Twin"));
    EXPECT_FALSE(rules.isSupplierLedger("Twin"));
    EXPECT_EQ(rules.ledgerGroups().value("Twin"), QStringLiteral("Sundry Debtors"));
}

// A customer or supplier gets two fixed names, whatever its own group is called: "Acme Retail"
// sits in "Mumbai Debtors", which does not appear. Other ledgers get the name of their group,
// followed by the service's name where that differs, as for "Purchases". An unknown ledger yields
// a list with one empty name, not an empty list.
TEST_F(GroupNatureTest, GroupsOfALedger) {
    const std::vector<std::pair<QString, QStringList>> cases{
        {"Acme Retail", {"Client", "Sundry Debtors"}},
        {"Steel Mills", {"Vendor", "Sundry Creditors"}},
        {"Purchases", {"Purchase Accounts", "Purchase Account"}},
        {"Sales", {"Sales Accounts"}},
        {"HDFC Savings", {"Savings Banks"}},
        {"Not A Ledger", {""}},
    };
    for (const auto& [ledgerName, groups] : cases) {
        EXPECT_EQ(rules.groupsOf(ledgerName), groups) << ledgerName.toStdString();
    }
}

TEST_F(GroupNatureTest, GroupsOfACustomerUnderAnyCase) {
    rules.setGroups({group("SUNDRY DEBTORS", "Current Assets"), group("Current Assets", "")});
    rules.setLedgers({ledger("Shouting Client", "SUNDRY DEBTORS")});
    EXPECT_TRUE(rules.isCustomerLedger("Shouting Client"));
    // The second name keeps its usual spelling and is not copied from the group "SUNDRY DEBTORS"
    // that matched.
    EXPECT_EQ(rules.groupsOf("Shouting Client"), QStringList({"Client", "Sundry Debtors"}));
}

// Blanks around the name and its case are ignored for the comparison, but a name that does not
// match comes back untouched, with its blanks. The whole name has to match, so "Purchase Accounts
// (Old)" stays as it is.
TEST(KovraGroup, OnlyPurchaseAccountsIsRenamed) {
    const std::vector<std::pair<QString, QString>> cases{
        {"Purchase Accounts", "Purchase Account"},
        {" purchase ACCOUNTS ", "Purchase Account"},
        {"Purchase", "Purchase"},
        {"Purchase Accounts (Old)", "Purchase Accounts (Old)"},
        {" Sales Accounts ", " Sales Accounts "},
        {"", ""},
    };
    for (const auto& [name, serviceName] : cases) {
        EXPECT_EQ(kovraGroup(name), serviceName) << name.toStdString();
    }
}

// Records

TEST_F(GroupNatureTest, GroupRecordCarriesTheNature) {
    // Comparing the dumped text fixes the order of the keys as well as their values. The nature
    // comes from two steps up, from "Sundry Debtors" to "Current Assets".
    const std::optional<Json> record = rules.groupRecord(group("Mumbai Debtors", "Sundry Debtors", 41));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->dump(), R"({"guid":"g-Mumbai Debtors","name":"Mumbai Debtors","nature":"Assets",)"
                              R"("parent":"Sundry Debtors","alterId":41})");
    // A primary group is sent with an empty text as its parent, not with null.
    const std::optional<Json> primary = rules.groupRecord(group("Sales Accounts", "", 2));
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->dump(), R"({"guid":"g-Sales Accounts","name":"Sales Accounts","nature":"Income",)"
                               R"("parent":"","alterId":2})");
    // A group whose nature cannot be told gives no record at all, so callers have to check before
    // they use the result.
    EXPECT_FALSE(rules.groupRecord(group("Loop A", "Loop B")));
}

// The two names are compared differently: "Sundry Creditors" must match exactly, while an existing
// "Vendor" counts in any case. Blanks are not trimmed, so " Vendor " does not prevent the extra
// group.
TEST(VendorGroup, AddedOnlyForSundryCreditorsWithoutAVendorGroup) {
    struct Case {
        const char* label;
        QList<TallyGroup> groups;
        bool added;
    };
    const std::vector<Case> cases{
        {"Sundry Creditors alone", {group("Sundry Creditors", "Current Liabilities")}, true},
        {"a Vendor group exists",
         {group("Sundry Creditors", ""), group("Vendor", "Sundry Creditors")},
         false},
        {"a VENDOR group exists", {group("Sundry Creditors", ""), group("VENDOR", "")}, false},
        {"creditors under another name", {group("Suppliers", "Current Liabilities")}, false},
        {"sundry creditors in lower case", {group("sundry creditors", "Current Liabilities")}, false},
        {"a vendor group with blanks is another group",
         {group("Sundry Creditors", ""), group(" Vendor ", "")},
         true},
    };
    UnusedSource source;
    KovraApi api(QStringLiteral("http://127.0.0.1:1"));
    for (const Case& item : cases) {
        // Built anew for each case, so that no groups are carried over from the one before.
        GroupNature rules(source, api, 5, CallsAhead());
        rules.setGroups(item.groups);
        const std::optional<Json> record = rules.vendorGroupRecord(QStringLiteral("C0MP-GUID"));
        ASSERT_EQ(record.has_value(), item.added) << item.label;
        if (record) {
            // The GUID is the given one with a fixed ending, so the same company yields the same
            // group each time. The nature is fixed too: in the last case "Sundry Creditors" has no
            // parent and is no primary group, so a climb could not have found "Liabilities".
            EXPECT_EQ(record->dump(), R"({"guid":"C0MP-GUID-vendor-group","name":"Vendor",)"
                                      R"("nature":"Liabilities","parent":null,"alterId":0})");
        }
    }
}

// The class decides both the group and which keys exist. A customer keeps its own group and gains
// isClient, a supplier is moved to "Vendor", and these two carry phone and email, as null when
// unset. For other ledgers those keys are left out, even when a phone is known.
TEST_F(GroupNatureTest, LedgerRecordsAreClassifiedByTheirParent) {
    TallyLedger customer = ledger("Acme Retail", "Mumbai Debtors");
    // A negative balance keeps its sign, and the lower-case GSTIN below is sent as it was entered.
    customer.openingBalance = -1500.0;
    customer.gstin = "27abcde1234f1z5";
    customer.phone = "98200 00000";
    TallyLedger supplier = ledger("Steel Mills", "Import Suppliers");
    supplier.email = "accounts@steel.example";
    supplier.pan = "ABCDE1234F";
    TallyLedger plain = ledger("Rent", "Indirect Expenses");
    plain.phone = "not sent for others";
    // Customer tests climb the groups read in the run, not the stagers' ledger table.
    TallyLedger unlisted = ledger("Walk-in", "Sundry Debtors");

    const std::vector<std::pair<TallyLedger, std::string>> cases{
        {customer, R"({"guid":"l-Acme Retail","name":"Acme Retail","group":"Mumbai Debtors",)"
                   R"("openingBalance":-1500.0,"gstin":"27abcde1234f1z5","pan":null,"alterId":7,)"
                   R"("isClient":true,"phone":"98200 00000","email":null})"},
        {supplier, R"({"guid":"l-Steel Mills","name":"Steel Mills","group":"Vendor","openingBalance":null,)"
                   R"("gstin":null,"pan":"ABCDE1234F","alterId":7,"phone":null,)"
                   R"("email":"accounts@steel.example"})"},
        {plain, R"({"guid":"l-Rent","name":"Rent","group":"Indirect Expenses","openingBalance":null,)"
                R"("gstin":null,"pan":null,"alterId":7})"},
        {unlisted, R"({"guid":"l-Walk-in","name":"Walk-in","group":"Sundry Debtors","openingBalance":null,)"
                   R"("gstin":null,"pan":null,"alterId":7,"isClient":true,"phone":null,"email":null})"},
    };
    for (const auto& [subject, expected] : cases) {
        EXPECT_EQ(rules.ledgerRecord(subject).dump(), expected) << subject.name.toStdString();
    }
}

// A customer group that the firm filed under its creditors is both: a client filed under "Vendor".
TEST(LedgerRecord, ACustomerGroupUnderCreditorsIsBoth) {
    UnusedSource source;
    KovraApi api(QStringLiteral("http://127.0.0.1:1"));
    GroupNature rules(source, api, 5, CallsAhead());
    // The climb from "Sundry Debtors" meets both targets, so both tests hold. The record then
    // combines them: "Vendor" replaces the group name, and isClient is still set.
    rules.setGroups({group("Sundry Creditors", ""), group("Sundry Debtors", "Sundry Creditors")});
    EXPECT_EQ(rules.ledgerRecord(ledger("Both", "Sundry Debtors")).dump(),
              R"({"guid":"l-Both","name":"Both","group":"Vendor","openingBalance":null,"gstin":null,)"
              R"("pan":null,"alterId":7,"isClient":true,"phone":null,"email":null})");
}

} // namespace
