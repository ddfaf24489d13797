/*
 * Imports ledgers and vouchers into the simulator and checks that the next export gives them back
 * with the right identities, sides and bills. Each test copies the company's state first, since
 * its last AlterID is the cut-off that separates new objects from old ones in the export. The
 * export replies are flattened into plain lines and bills so that amounts can be compared in
 * paise. The parameterised test also looks at the stored voucher, so a wrong sign can be traced to
 * the import or to the export.
 */
#include "sim_import_fixture.h"
#include "tally_sim/import_data.h"

#include <set>

using namespace simtest;

namespace {

// The defaulted equality lets a whole list of bills be compared in one expectation, including its
// order.
struct ExportedBill {
    std::string name;
    std::string type;
    tallysim::Paise amount = 0;
    bool operator==(const ExportedBill&) const = default;
};

// Keeps the sign of the exported amount, where below zero is a debit.
struct ExportedLine {
    std::string ledger;
    tallysim::Paise amount = 0;
    std::vector<ExportedBill> bills;
};

// A missing or unreadable amount marks the test as failed but returns 0, so the remaining lines
// are still read and reported. An amount of 600.00 comes back as 60000.
tallysim::Paise amountOf(pugi::xml_node node) {
    const auto amount = tallysim::parseAmount(node.child_value("AMOUNT"));
    EXPECT_TRUE(amount) << "no amount in " << node.name();
    return amount.value_or(0);
}

std::vector<ExportedLine> linesOf(pugi::xml_node voucher) {
    std::vector<ExportedLine> lines;
    for (pugi::xml_node line : voucher.children("ALLLEDGERENTRIES.LIST")) {
        ExportedLine read{line.child_value("LEDGERNAME"), amountOf(line), {}};
        for (pugi::xml_node bill : line.children("BILLALLOCATIONS.LIST")) {
            // A bill list without a BILLTYPE is skipped as holding no allocation. Reading it would
            // add a nameless bill and fail the amount check.
            if (bill.child("BILLTYPE")) {
                read.bills.push_back(
                    {bill.child_value("NAME"), bill.child_value("BILLTYPE"), amountOf(bill)});
            }
        }
        lines.push_back(std::move(read));
    }
    return lines;
}

// Ledger and voucher GUIDs go into one set, so a new object of either kind is checked against
// both.
std::set<std::string> guidsOf(const tallysim::Company& company) {
    std::set<std::string> guids;
    for (const tallysim::Ledger& ledger : company.ledgers) {
        guids.insert(ledger.guid);
    }
    for (const tallysim::Voucher& voucher : company.vouchers) {
        guids.insert(voucher.guid);
    }
    return guids;
}

class SimImportRoundTrip : public SimImport {
protected:
    // What an export of the objects changed after that AlterID holds.
    pugi::xml_document changedSince(std::int64_t alterId, const std::string& type, const std::string& fetch) {
        // The formula is placed in the envelope as element text, so the greater-than sign has to
        // be written escaped. The comparison is strict: passing the last AlterID from before an
        // import leaves out everything that existed then.
        return parsed(
            sim.handle("/", exportEnvelope(
                                {.company = importCompany,
                                 .type = type,
                                 .fetch = fetch,
                                 .formulae = {{"Changed", "$AlterID &gt; " + std::to_string(alterId)}}}))
                .body);
    }
};

TEST_F(SimImportRoundTrip, ALedgerAndAVoucherOnItAreInTheNextExportWithFreshIdentities) {
    // This is a copy, so its last AlterID and GUIDs stay as they were while the imports below
    // change the simulator.
    const tallysim::Company before = state();
    const std::set<std::string> oldGuids = guidsOf(before);

    // The ledger has to be imported before the voucher, which refers to it by name.
    const auto ledgerReply = import(
        "<LEDGER NAME=\"Zen Traders\" ACTION=\"Create\"><NAME>Zen Traders</NAME><PARENT>Sundry "
        "Debtors</PARENT><LEDGERMOBILE>9811122233</LEDGERMOBILE><EMAIL>zen@example.in</EMAIL></LEDGER>",
        "All Masters", "@@DUPIGNORE");
    ASSERT_EQ(firstText(ledgerReply, "CREATED"), "1");
    const std::string party = "Zen Traders";
    // The three parts, 600.00, 300.00 and 100.00, make up the 1000.00 of the party's line. The
    // second type is sent in lower case on purpose: the export is expected to give it as "Agst
    // Ref".
    const std::string bills = bill("SI/001", "Agst Ref", "600.00") + bill("SI/009", "agst ref", "300.00") +
                              bill("", "On Account", "100.00");
    const auto voucherReply =
        import(voucher("Receipt", "20240715", entry(party, "1000.00", bills) + entry("HDFC Bank", "-1000.00"),
                       "<PARTYLEDGERNAME>" + party + "</PARTYLEDGERNAME>"));
    ASSERT_EQ(firstText(voucherReply, "CREATED"), "1");

    // The ledger and the voucher both lie above the cut-off, so the type of the export is what
    // keeps them apart.
    const auto ledgers = changedSince(before.lastAlterId, "Ledger",
                                      "Name, Parent, GUID, AlterID, MasterID, LedgerMobile, Email");
    const pugi::xpath_node_set newLedgers = ledgers.select_nodes("//COLLECTION/LEDGER");
    ASSERT_EQ(newLedgers.size(), 1u);
    const pugi::xml_node ledger = newLedgers[0].node();
    EXPECT_EQ(std::string(ledger.attribute("NAME").value()), party);
    EXPECT_EQ(std::string(ledger.child_value("PARENT")), "Sundry Debtors");
    EXPECT_EQ(std::string(ledger.child_value("LEDGERMOBILE")), "9811122233");
    EXPECT_EQ(std::string(ledger.child_value("EMAIL")), "zen@example.in");
    const std::string ledgerGuid = ledger.child_value("GUID");
    EXPECT_FALSE(ledgerGuid.empty());
    EXPECT_FALSE(oldGuids.contains(ledgerGuid));
    // The exported MASTERID may have blanks around it and is trimmed before it is compared as
    // text. The import reply gives a ledger's id in LASTMID and a voucher's in LASTVCHID.
    EXPECT_EQ(tallysim::trimmed(ledger.child_value("MASTERID")), firstText(ledgerReply, "LASTMID"));
    EXPECT_GT(std::stoll(ledger.child_value("ALTERID")), before.lastAlterId);

    const auto vouchers = changedSince(before.lastAlterId, "Voucher",
                                       "Date, GUID, AlterID, MasterID, Narration, VoucherTypeName, "
                                       "AllLedgerEntries.LedgerName, AllLedgerEntries.Amount, "
                                       "AllLedgerEntries.BillAllocations.Name, "
                                       "AllLedgerEntries.BillAllocations.BillType, "
                                       "AllLedgerEntries.BillAllocations.Amount");
    const pugi::xpath_node_set newVouchers = vouchers.select_nodes("//COLLECTION/VOUCHER");
    ASSERT_EQ(newVouchers.size(), 1u);
    const pugi::xml_node written = newVouchers[0].node();
    const std::string voucherGuid = written.child_value("GUID");
    EXPECT_FALSE(voucherGuid.empty());
    EXPECT_FALSE(oldGuids.contains(voucherGuid));
    EXPECT_NE(voucherGuid, ledgerGuid);
    EXPECT_EQ(tallysim::trimmed(written.child_value("MASTERID")), firstText(voucherReply, "LASTVCHID"));
    // The voucher was created after the ledger, so its AlterID must be the higher one. No trimming
    // is needed here because stoll skips leading blanks.
    EXPECT_GT(std::stoll(written.child_value("ALTERID")), std::stoll(ledger.child_value("ALTERID")));
    EXPECT_EQ(std::string(written.child_value("NARRATION")), "Written back [KVR:7]");
    EXPECT_EQ(std::string(written.child_value("DATE")), "20240715");

    const std::vector<ExportedLine> lines = linesOf(written);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].ledger, party);
    EXPECT_EQ(lines[0].amount, 100000);
    EXPECT_EQ(lines[0].bills,
              (std::vector<ExportedBill>{
                  {"SI/001", "Agst Ref", 60000}, {"SI/009", "Agst Ref", 30000}, {"", "On Account", 10000}}));
    tallysim::Paise allocated = 0;
    for (const ExportedBill& each : lines[0].bills) {
        allocated += each.amount;
    }
    EXPECT_EQ(allocated, lines[0].amount) << "the bills add up to their line";
    EXPECT_EQ(lines[1].ledger, "HDFC Bank");
    EXPECT_EQ(lines[1].amount, -100000);
    EXPECT_TRUE(lines[1].bills.empty());
}

// One voucher of two lines, with the flag and amount of each as sent. An empty flag leaves the
// ISDEEMEDPOSITIVE element out altogether.
struct SideCase {
    const char* what;
    std::string type;
    std::string partyFlag;
    std::string partyAmount;
    std::string cashFlag;
    std::string cashAmount;
    tallysim::Paise party; // the party line as the voucher keeps it: below zero a debit
};

// Joins the import fixture with the parameter interface, so a case can use import, state and
// changedSince as the plain tests do.
class SimDeemedPositive : public SimImportRoundTrip, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SimDeemedPositive, PostsEachLineToTheSideItsFlagAndSignAgreeOn) {
    const SideCase& side = GetParam();
    const tallysim::Company before = state();
    const auto reply = import(voucher(side.type, "20240801",
                                      flaggedEntry("Walk-in Customer", side.partyFlag, side.partyAmount) +
                                          flaggedEntry("Cash", side.cashFlag, side.cashAmount)));
    // On a refusal the simulator's LINEERROR is printed, which tells why the voucher was not
    // created.
    ASSERT_EQ(firstText(reply, "CREATED"), "1") << firstText(reply, "LINEERROR");

    const tallysim::Company after = state();
    // Relies on a new voucher being added at the end of the company's list.
    const tallysim::Voucher& kept = after.vouchers.back();
    ASSERT_EQ(kept.entries.size(), 2u);
    EXPECT_EQ(kept.entries[0].amount, side.party);
    // The two lines must cancel out, so the cash side is derived from the party side and needs no
    // field of its own.
    EXPECT_EQ(kept.entries[1].amount, -side.party);

    // Checks the same two amounts once more as a client would see them, since a sign could be
    // stored correctly and still be exported wrongly.
    const auto exported =
        changedSince(before.lastAlterId, "Voucher", "AllLedgerEntries.LedgerName, AllLedgerEntries.Amount");
    const pugi::xpath_node_set found = exported.select_nodes("//COLLECTION/VOUCHER");
    ASSERT_EQ(found.size(), 1u);
    const std::vector<ExportedLine> lines = linesOf(found[0].node());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].amount, side.party);
    EXPECT_EQ(lines[1].amount, -side.party);
}

// In each case with a flag and a non-zero amount, Yes goes with a negative amount and means a
// debit: "yes" with -250.50 is kept as -25050. Without a flag the sign alone decides, so 75.00 is
// a credit of 7500. Zero is accepted with either flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimDeemedPositive,
    ::testing::Values(
        SideCase{"PaymentDebitsTheParty", "Payment", "Yes", "-1000.00", "No", "1000.00", -100000},
        SideCase{"ReceiptCreditsTheParty", "Receipt", "No", "1000.00", "Yes", "-1000.00", 100000},
        SideCase{"FlagInAnyCase", "Payment", "yes", "-250.50", "NO", "250.50", -25050},
        SideCase{"NoFlagTakesTheSign", "Receipt", "", "75.00", "", "-75.00", 7500},
        SideCase{"ZeroWithEitherFlag", "Journal", "Yes", "0.00", "No", "0.00", 0}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
