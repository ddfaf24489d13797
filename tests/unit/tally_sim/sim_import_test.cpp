/*
 * Checks what an import does to the company and what the reply says about it: the counters, the
 * last identities and the LINEERROR texts. Tests send objects through the fixture and compare the
 * reply with copies of the company taken before and after. Accepted objects must get the next
 * MasterID and AlterID, while refused ones must use up neither. The refusal suite covers vouchers
 * and ledgers, and the remaining tests cover duplicates, cancelling, deleting, a company that is
 * not open and an empty request.
 */
#include "sim_import_fixture.h"

using namespace simtest;

namespace {

// A balanced receipt of 500.00 shared by several tests. The party name needs XML escaping, and
// "cash" is written in lower case although the ledger is called "Cash", so each use also exercises
// unescaping and name matching.
const std::string receipt = voucher(
    "Receipt", "20240610",
    entry("Acme &quot;Tools&quot; &lt;South&gt;", "500.00",
          "<BILLALLOCATIONS.LIST><NAME>SI/002</NAME><BILLTYPE>Agst Ref</BILLTYPE><AMOUNT>500.00</AMOUNT>"
          "</BILLALLOCATIONS.LIST>") +
        entry("cash", "-500.00"),
    "<PARTYLEDGERNAME>Acme &quot;Tools&quot; &lt;South&gt;</PARTYLEDGERNAME>");

TEST_F(SimImport, CreatesAVoucherWithFreshIdentityAndCountsIt) {
    const tallysim::Company before = state();
    const auto reply = import(receipt);

    EXPECT_EQ(firstText(reply, "CREATED"), "1");
    EXPECT_EQ(firstText(reply, "ERRORS"), "0");
    // For a voucher the new MasterID is reported as LASTVCHID; LASTMID is kept for ledgers and
    // stays 0 in the loop below.
    EXPECT_EQ(firstText(reply, "LASTVCHID"), std::to_string(before.lastMasterId + 1));
    EXPECT_EQ(firstText(reply, "LINEERROR"), "(none)");
    for (const char* counter :
         {"ALTERED", "DELETED", "LASTMID", "COMBINED", "IGNORED", "CANCELLED", "EXCEPTIONS"}) {
        EXPECT_EQ(firstText(reply, counter), "0") << counter;
    }

    const tallysim::Company after = state();
    ASSERT_EQ(after.vouchers.size(), before.vouchers.size() + 1);
    const tallysim::Voucher& created = after.vouchers.back();
    EXPECT_EQ(created.masterId, before.lastMasterId + 1);
    EXPECT_EQ(created.alterId, before.lastAlterId + 1);
    // The suffix is a fixed text of eight hex digits, where 2f is 47. It hangs on the identities
    // smallCompany() has already used, so a change to that fixture can call for a new value here.
    EXPECT_EQ(created.guid, before.guid + "-0000002f");
    EXPECT_EQ(created.type, "Receipt");
    EXPECT_EQ(created.narration, "Written back [KVR:7]");
    ASSERT_EQ(created.entries.size(), 2u);
    // An entry holds an index into the company's ledgers, not a name, so the name is looked up
    // through it.
    EXPECT_EQ(after.ledgers[created.entries[1].ledger].name, "Cash")
        << "ledger names match without regard to case";
    EXPECT_EQ(created.entries[0].amount, 50000);
    // Bills are kept in one list on the voucher rather than inside their ledger line.
    ASSERT_EQ(created.bills.size(), 1u);
    EXPECT_EQ(created.bills[0].name, "SI/002");
    EXPECT_EQ(created.bills[0].type, "Agst Ref");

    // The new voucher is what an export after the last AlterID brings.
    const auto exported = parsed(
        sim.handle("/", exportEnvelope(
                            {.company = importCompany,
                             .type = "Voucher",
                             .fetch = "GUID, Narration",
                             .formulae = {{"A", "$AlterID &gt; " + std::to_string(before.lastAlterId)}}}))
            .body);
    // Comparing the whole list shows that the export brings the new voucher and nothing else.
    EXPECT_EQ(allTexts(exported, "GUID"), std::vector<std::string>{created.guid});

    // Tally does not look for duplicate vouchers: the same envelope again makes a second one.
    EXPECT_EQ(firstText(import(receipt), "CREATED"), "1");
    EXPECT_EQ(state().vouchers.size(), before.vouchers.size() + 2);
}

// The objects of one request and the full text of the single LINEERROR they must produce.
struct RefusalCase {
    const char* what;
    std::string objects;
    std::string lineError;
};

class SimRefusals : public SimImport, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SimRefusals, RefusesWithALineErrorAndChangesNothing) {
    const tallysim::Company before = state();
    // The ledger cases go through here too, under the default report name "Vouchers", so ledger
    // elements have to be handled under that report as well.
    const auto reply = import(GetParam().objects);
    // Comparing the whole list means exactly one message per refused object, even where two of its
    // lines are wrong.
    EXPECT_EQ(allTexts(reply, "LINEERROR"), std::vector<std::string>{GetParam().lineError});
    EXPECT_EQ(firstText(reply, "ERRORS"), "1");
    for (const char* counter : {"CREATED", "ALTERED", "DELETED", "LASTVCHID", "LASTMID", "COMBINED",
                                "IGNORED", "CANCELLED", "EXCEPTIONS"}) {
        EXPECT_EQ(firstText(reply, counter), "0") << counter;
    }
    const tallysim::Company after = state();
    // Unchanged AlterID and MasterID matter as much as the sizes: a refused object must not use up
    // a number, and a refused alteration must not make its ledger look changed to a reader of
    // changes.
    EXPECT_EQ(after.vouchers.size(), before.vouchers.size());
    EXPECT_EQ(after.lastAlterId, before.lastAlterId);
    EXPECT_EQ(after.lastMasterId, before.lastMasterId);
    EXPECT_EQ(after.ledgers.size(), before.ledgers.size());
}

// A cash sale of one Bolt for 10.00, its stock line and accounting allocation flagged as given.
std::string boltSale(const std::string& itemDeemedPositive, const std::string& allocationDeemedPositive) {
    // Cash at -10.00 and the stock line at 10.00 already add up to zero. The accounting allocation
    // names the ledger for that same 10.00, so it must not be counted a second time in the
    // balance.
    return voucher(
        "Sales", "20240610",
        entry("Cash", "-10.00") +
            "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Bolt</STOCKITEMNAME><BILLEDQTY>1 Nos</BILLEDQTY>"
            "<ISDEEMEDPOSITIVE>" +
            itemDeemedPositive +
            "</ISDEEMEDPOSITIVE><AMOUNT>10.00</AMOUNT><ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales"
            "</LEDGERNAME><ISDEEMEDPOSITIVE>" +
            allocationDeemedPositive +
            "</ISDEEMEDPOSITIVE><AMOUNT>10.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>"
            "</ALLINVENTORYENTRIES.LIST>");
}

// The cases also fix the order of the checks. CreditWrittenBelowZero adds up to -20.00 yet must
// report the flag, so sides are checked before totals. BothSidesFlippedStillBalancing has two
// wrong lines and reports the first. The date cases lie one day outside the books on either side:
// 31 March 2024 and 1 April 2025. Messages give a known ledger by its stored name, so "rent" in
// the request comes back as 'Rent'.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimRefusals,
    ::testing::Values(
        RefusalCase{"UnknownLedger",
                    voucher("Payment", "20240610", entry("Nobody", "-10.00") + entry("Cash", "10.00")),
                    "Ledger 'Nobody' does not exist!"},
        RefusalCase{"UnknownParty",
                    voucher("Payment", "20240610", entry("Rent", "-10.00") + entry("Cash", "10.00"),
                            "<PARTYLEDGERNAME>Ghost Traders</PARTYLEDGERNAME>"),
                    "Ledger 'Ghost Traders' does not exist!"},
        RefusalCase{"UnknownType",
                    voucher("Refund", "20240610", entry("Rent", "-10.00") + entry("Cash", "10.00")),
                    "Voucher Type 'Refund' does not exist!"},
        RefusalCase{"Unbalanced",
                    voucher("Payment", "20240610", entry("Rent", "-10.00") + entry("Cash", "9.00")),
                    "Voucher totals do not match! Dr: 10.00 Dr  Cr: 9.00 Cr  Diff: 1.00 Dr"},
        RefusalCase{"NoEntries", voucher("Payment", "20240610", ""), "No Entries in Voucher!"},
        RefusalCase{"BadDate",
                    voucher("Payment", "2024-06-10", entry("Rent", "-10.00") + entry("Cash", "10.00")),
                    "Voucher date is missing or wrong: '2024-06-10'"},
        RefusalCase{
            "UnknownItem",
            voucher(
                "Sales", "20240610",
                entry("Cash", "-10.00") +
                    "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Nut</STOCKITEMNAME><BILLEDQTY>1 Nos</BILLEDQTY>"
                    "<AMOUNT>10.00</AMOUNT><ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales</LEDGERNAME>"
                    "<AMOUNT>10.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST></ALLINVENTORYENTRIES.LIST>"),
            "Stock Item 'Nut' does not exist!"},
        RefusalCase{
            "DebitWrittenAboveZero",
            voucher("Payment", "20240610", flaggedEntry("Rent", "Yes", "10.00") + entry("Cash", "-10.00")),
            "ISDEEMEDPOSITIVE of Ledger 'Rent' is Yes, but its amount 10.00 is a credit!"},
        RefusalCase{
            "CreditWrittenBelowZero",
            voucher("Receipt", "20240610", entry("Cash", "-10.00") + flaggedEntry("Sales", "no", "-10.00")),
            "ISDEEMEDPOSITIVE of Ledger 'Sales' is No, but its amount -10.00 is a debit!"},
        RefusalCase{"BothSidesFlippedStillBalancing",
                    voucher("Payment", "20240610",
                            flaggedEntry("Rent", "No", "-10.00") + flaggedEntry("Cash", "Yes", "10.00")),
                    "ISDEEMEDPOSITIVE of Ledger 'Rent' is No, but its amount -10.00 is a debit!"},
        RefusalCase{"StockLineAgainstItsSign", boltSale("Yes", "No"),
                    "ISDEEMEDPOSITIVE of Stock Item 'Bolt' is Yes, but its amount 10.00 is a credit!"},
        RefusalCase{"AllocationAgainstItsSign", boltSale("No", "Yes"),
                    "ISDEEMEDPOSITIVE of Ledger 'Sales' is Yes, but its amount 10.00 is a credit!"},
        RefusalCase{"UnknownBillType",
                    voucher("Receipt", "20240610",
                            entry("Walk-in Customer", "10.00", bill("SI/001", "Against Ref", "10.00")) +
                                entry("Cash", "-10.00")),
                    "Bill Type 'Against Ref' does not exist!"},
        RefusalCase{"SettlingABillWithoutAName",
                    voucher("Receipt", "20240610",
                            entry("Walk-in Customer", "10.00", bill("", "Agst Ref", "10.00")) +
                                entry("Cash", "-10.00")),
                    "Bill of Ledger 'Walk-in Customer' has no name!"},
        RefusalCase{"BeforeTheBooksBegin",
                    voucher("Payment", "20240331", entry("Rent", "-10.00") + entry("Cash", "10.00")),
                    "Voucher date 31-Mar-2024 is before the Books Beginning date 1-Apr-2024!"},
        RefusalCase{"AfterTheBooksEnd",
                    voucher("Receipt", "20250401", entry("Cash", "-10.00") + entry("Sales", "10.00")),
                    "Voucher date 1-Apr-2025 is after the books end on 31-Mar-2025!"},
        RefusalCase{"LedgerUnderUnknownGroup",
                    "<LEDGER NAME=\"New Party\" ACTION=\"Create\"><NAME>New Party</NAME><PARENT>Debtors "
                    "X</PARENT></LEDGER>",
                    "Group 'Debtors X' does not exist!"},
        RefusalCase{"LedgerWithoutAGroup",
                    "<LEDGER NAME=\"New Party\" ACTION=\"Create\"><NAME>New Party</NAME></LEDGER>",
                    "Ledger 'New Party' has no Group!"},
        RefusalCase{"LedgerUnderPrimary",
                    "<LEDGER NAME=\"New Party\" ACTION=\"Create\"><NAME>New "
                    "Party</NAME><PARENT>Primary</PARENT></LEDGER>",
                    "Ledger 'New Party' has no Group!"},
        RefusalCase{"LedgerMovedToPrimary",
                    "<LEDGER NAME=\"rent\" ACTION=\"Alter\"><PARENT>Primary</PARENT></LEDGER>",
                    "Ledger 'Rent' has no Group!"},
        RefusalCase{"AlterOfAnUnknownLedger",
                    "<LEDGER NAME=\"Nobody\" ACTION=\"Alter\"><EMAIL>x@example.in</EMAIL></LEDGER>",
                    "Ledger 'Nobody' does not exist!"},
        RefusalCase{"LedgerWithoutAName",
                    "<LEDGER ACTION=\"Create\"><PARENT>Sundry Debtors</PARENT></LEDGER>",
                    "Ledger has no name!"}),
    [](const auto& info) { return std::string(info.param.what); });

// The counterpart of the two stock refusals above: the same sale with both flags at No, which
// agrees with amounts above zero. Without it, those refusals could come from some other fault in
// the sale.
TEST_F(SimImport, TakesAStockSaleWhoseFlagsAgreeWithItsSigns) {
    const auto reply = import(boltSale("No", "No"));
    ASSERT_EQ(firstText(reply, "CREATED"), "1") << firstText(reply, "LINEERROR");
    const tallysim::Company after = state();
    ASSERT_EQ(after.vouchers.back().inventory.size(), 1u);
    EXPECT_EQ(after.vouchers.back().inventory[0].amount, 1000);
    // The stock line takes its ledger from the accounting allocation inside it.
    EXPECT_EQ(after.ledgers[after.vouchers.back().inventory[0].ledger].name, "Sales");
}

// The faulty voucher stands between two good ones, so the test shows both that an error does not
// undo what came before it and that it does not stop what comes after.
TEST_F(SimImport, CountsEachObjectOfOneRequest) {
    const auto reply = import(
        receipt + voucher("Payment", "20240610", entry("Nobody", "-1.00") + entry("Cash", "1.00")) + receipt);
    EXPECT_EQ(firstText(reply, "CREATED"), "2");
    EXPECT_EQ(firstText(reply, "ERRORS"), "1");
    EXPECT_EQ(allTexts(reply, "LINEERROR"), std::vector<std::string>{"Ledger 'Nobody' does not exist!"});
}

// Sends a ledger that already exists under each duplicate setting in turn. The steps build on one
// another, because each later import needs the ledger made by the first.
TEST_F(SimImport, CreatesALedgerAndHonoursImportDupsForAnExistingOne) {
    const std::string ledger = "<LEDGER NAME=\"Zed &amp; Co\" ACTION=\"Create\"><NAME>Zed &amp; Co</NAME>"
                               "<PARENT>Sundry Creditors</PARENT><LEDGERMOBILE>9000000001</LEDGERMOBILE>"
                               "<EMAIL>zed@example.in</EMAIL></LEDGER>";
    const tallysim::Company before = state();
    const auto created = import(ledger, "All Masters", "@@DUPIGNORE");
    EXPECT_EQ(firstText(created, "CREATED"), "1");
    EXPECT_EQ(firstText(created, "LASTMID"), std::to_string(before.lastMasterId + 1));
    EXPECT_EQ(firstText(created, "LASTVCHID"), "0");
    tallysim::Company after = state();
    // Found in spite of the different case. The index is used again on a later copy of the
    // company, which works because altering a ledger leaves it in its place.
    const auto index = after.findLedger("zed & co");
    ASSERT_TRUE(index);
    EXPECT_EQ(after.ledgers[*index].parent, "Sundry Creditors");
    EXPECT_EQ(after.ledgers[*index].mobile, "9000000001");
    EXPECT_EQ(after.ledgers[*index].email, "zed@example.in");
    EXPECT_EQ(after.ledgers[*index].alterId, before.lastAlterId + 1);

    const auto ignored = import(ledger, "All Masters", "@@DUPIGNORE");
    EXPECT_EQ(firstText(ignored, "CREATED"), "0");
    EXPECT_EQ(firstText(ignored, "IGNORED"), "1");
    // An ignored duplicate must not move the AlterID, or a reader of changes would fetch a ledger
    // that is still the same.
    EXPECT_EQ(state().lastAlterId, after.lastAlterId);

    // Carries no ACTION and just one field. The ledger is matched by its NAME attribute in
    // capitals, and the check on the name below shows that the stored spelling is not replaced.
    const std::string changed = "<LEDGER NAME=\"ZED &amp; CO\"><EMAIL>new@example.in</EMAIL></LEDGER>";
    const auto modified = import(changed, "All Masters", "@@DUPMODIFY");
    EXPECT_EQ(firstText(modified, "ALTERED"), "1");
    after = state();
    EXPECT_EQ(after.ledgers[*index].email, "new@example.in");
    EXPECT_EQ(after.ledgers[*index].mobile, "9000000001") << "a field the request leaves out keeps its value";
    EXPECT_EQ(after.ledgers[*index].name, "Zed & Co");

    // Without a duplicate setting the same change is counted as COMBINED, not as ALTERED.
    EXPECT_EQ(firstText(import(changed, "All Masters"), "COMBINED"), "1") << "Tally combines by default";
}

TEST_F(SimImport, CancelsAndDeletesAVoucherNamedByItsGuid) {
    const tallysim::Company before = state();
    const std::string guid = before.vouchers[2].guid;
    // The two requests name the voucher in different ways, this one by the REMOTEID attribute and
    // the delete by a GUID element, and both must find it.
    const auto cancelled = import("<VOUCHER REMOTEID=\"" + guid + "\" ACTION=\"Cancel\"/>");
    EXPECT_EQ(firstText(cancelled, "CANCELLED"), "1");
    EXPECT_TRUE(state().vouchers[2].cancelled);
    // Cancelling keeps the voucher in its place and gives it a new AlterID, so an export of
    // changes can report it. Deleting takes it out of the list, which makes the second delete an
    // error.
    EXPECT_GT(state().vouchers[2].alterId, before.lastAlterId);

    const auto deleted = import("<VOUCHER ACTION=\"Delete\"><GUID>" + guid + "</GUID></VOUCHER>");
    EXPECT_EQ(firstText(deleted, "DELETED"), "1");
    EXPECT_EQ(state().vouchers.size(), before.vouchers.size() - 1);
    EXPECT_EQ(
        firstText(import("<VOUCHER ACTION=\"Delete\"><GUID>" + guid + "</GUID></VOUCHER>"), "LINEERROR"),
        "Voucher does not exist!");
}

TEST_F(SimImport, RefusesACompanyThatIsNotOpen) {
    const auto reply = import(receipt, "Vouchers", "", "Closed Books");
    // The company name is checked before the objects count: the receipt is valid in itself, but
    // the reply holds this one error and nothing is created.
    EXPECT_EQ(firstText(reply, "LINEERROR"), "Could not set 'SVCurrentCompany' to 'Closed Books'");
    EXPECT_EQ(firstText(reply, "ERRORS"), "1");
    EXPECT_EQ(firstText(reply, "CREATED"), "0");
}

TEST_F(SimImport, CountsAnExceptionWhenThereIsNothingToImport) {
    const std::string reply = sim.handle("/", importEnvelope(importCompany, "Vouchers", "")).body;
    // Compared as raw text because parsing would lose the line ends and the indent. The 27
    // characters are 10 for the opening tag, 1 for the space, 12 for the empty element and 2 for
    // each of the two line ends.
    EXPECT_EQ(reply.substr(0, 27), "<RESPONSE>\r\n <LINEERROR/>\r\n");
    EXPECT_EQ(firstText(parsed(reply), "EXCEPTIONS"), "1");
}

} // namespace
