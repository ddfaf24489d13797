/*
 * Drives a Simulator in the same process, with no network, and checks the XML it answers.
 * exportEnvelope builds a request, post hands it to the simulator, and the reply is either parsed
 * for its elements and texts or searched as raw text where line ends, padding and escapes matter,
 * since a parser would hide those. The fixture starts each test with one open company, and tests
 * that need more add, close or activate companies themselves. Filters are tried through a table of
 * cases that share one test body.
 */
#include "sim_fixtures.h"
#include "tally_sim/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace simtest;
using tallysim::Simulator;

namespace {

// The name is pasted into the request's XML, so it is escaped already; once parsed it reads
// O'Brien & Sons, the name the simulator compares.
const std::string company = "O&apos;Brien &amp; Sons";
// Dotted names reach into a voucher's nested lists. No inventory field is among them.
const std::string voucherFetch =
    "Date, GUID, AlterID, VoucherNumber, VoucherTypeName, AllLedgerEntries.LedgerName, "
    "AllLedgerEntries.Amount, AllLedgerEntries.BillAllocations.Name, "
    "AllLedgerEntries.BillAllocations.BillType, AllLedgerEntries.BillAllocations.Amount";

// GoogleTest builds a new fixture for each test, so companies that a test adds or closes do not
// reach the next one.
class SimReplies : public ::testing::Test {
protected:
    Simulator sim;
    void SetUp() override { sim.addCompany(smallCompany()); }
    std::string post(const std::string& body) { return sim.handle("/", body).body; }
};

TEST_F(SimReplies, ListsOpenCompaniesWithTheirYearAndNamesTheActiveOne) {
    tallysim::Company other = smallCompany();
    other.name = "Second Books";
    other.guid = "99999999-0000-0000-0000-000000000000";
    sim.addCompany(other);
    // The false adds the company closed. It keeps the first company's GUID, so a reply that listed
    // it would show both an extra name and a repeated GUID.
    sim.addCompany(
        [] {
            tallysim::Company closed = smallCompany();
            closed.name = "Closed Books";
            return closed;
        }(),
        false);
    // The lower case here and the stored spelling in the reply below show that activating finds
    // the company's own name and does not keep the caller's.
    ASSERT_TRUE(sim.activate("second books"));

    const auto document = parsed(
        post(exportEnvelope({.type = "Company", .fetch = "Name, GUID, StartingFrom, BooksFrom, EndingAt"})));
    std::vector<std::string> names;
    // CMPINFO holds a COMPANY element of its own (a count); the companies are those of the collection.
    for (const auto& node : document.select_nodes("//COLLECTION/COMPANY")) {
        names.emplace_back(node.node().attribute("NAME").value());
    }
    EXPECT_EQ(names, (std::vector<std::string>{smallName, "Second Books"}));
    EXPECT_EQ(allTexts(document, "GUID"), (std::vector<std::string>{"11111111-2222-3333-4444-555555555555",
                                                                    "99999999-0000-0000-0000-000000000000"}));
    EXPECT_EQ(firstText(document, "STARTINGFROM"), "20240401");
    EXPECT_EQ(firstText(document, "BOOKSFROM"), "20240401");
    EXPECT_EQ(firstText(document, "ENDINGAT"), "20250331");

    const std::string current =
        post("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
             "<TYPE>Function</TYPE><ID>$$CurrentCompany</ID></HEADER><BODY><DESC>"
             "<STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
             "</STATICVARIABLES></DESC></BODY></ENVELOPE>");
    EXPECT_EQ(firstText(parsed(current), "RESULT"), "Second Books");
}

// The quirks of Tally's own writing that a reader of its replies meets.
TEST_F(SimReplies, WritesRepliesTheWayTallyDoes) {
    const std::string groups =
        post(exportEnvelope({.company = company, .type = "Group", .fetch = "Name, Parent, GUID, AlterID"}));
    const std::string vouchers =
        post(exportEnvelope({.company = company, .type = "Voucher", .fetch = voucherFetch}));

    for (const std::string* reply : {&groups, &vouchers}) {
        // The first LF must come right after the first CR. A reply without line ends fails too:
        // find gives npos on both sides, and npos + 1 wraps to 0.
        EXPECT_EQ(reply->find("\n"), reply->find("\r\n") + 1) << "every line ends in CRLF";
        EXPECT_EQ(std::count(reply->begin(), reply->end(), '\n'),
                  std::count(reply->begin(), reply->end(), '\r'));
        EXPECT_NE(
            reply->find("<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>1</STATUS>\r\n"),
            std::string::npos);
        EXPECT_NE(reply->find("   <CMPINFO>\r\n"), std::string::npos);
        EXPECT_NE(reply->find("  <DATA>\r\n   <COLLECTION"), std::string::npos);
    }
    EXPECT_NE(groups.find("<GROUP NAME=\"Sundry Debtors\" RESERVEDNAME=\"Sundry Debtors\">"),
              std::string::npos);
    EXPECT_NE(groups.find("<GROUP NAME=\"Capital Account\" RESERVEDNAME=\"Capital Account\">\r\n"
                          "     <GUID TYPE=\"String\">"),
              std::string::npos);
    // A group at the top names as its parent the character U+0004 followed by Primary. XML 1.0
    // does not allow that character even as a reference, so a strict parser may refuse the reply.
    EXPECT_NE(groups.find("<PARENT TYPE=\"String\">&#4; Primary</PARENT>"), std::string::npos);
    // The number has a leading blank, which a reader must trim or skip.
    EXPECT_TRUE(std::regex_search(groups, std::regex("<ALTERID TYPE=\"Number\"> [0-9]+</ALTERID>")));
    EXPECT_NE(groups.find("MSTDEPTYPE=\"4\""), std::string::npos);

    // An entry without bills still carries its BILLALLOCATIONS.LIST, padded with as many blanks as its
    // indent.
    EXPECT_NE(vouchers.find("\r\n      <BILLALLOCATIONS.LIST>      </BILLALLOCATIONS.LIST>\r\n"),
              std::string::npos);
    EXPECT_NE(vouchers.find("<AMOUNT TYPE=\"Amount\">-1000.00</AMOUNT>"), std::string::npos);
    EXPECT_NE(vouchers.find("<DATE TYPE=\"Date\">20240405</DATE>"), std::string::npos);
    EXPECT_NE(vouchers.find("VCHTYPE=\"Sales\" ACTION=\"Create\" OBJVIEW=\"Invoice Voucher View\""),
              std::string::npos);
    // Quotes in element text are escaped although XML does not require it.
    EXPECT_NE(vouchers.find("<LEDGERNAME TYPE=\"String\">Acme &quot;Tools&quot; &lt;South&gt;</LEDGERNAME>"),
              std::string::npos);
}

TEST_F(SimReplies, WritesInventoryQuantitiesAndRatesWithTheirUnits) {
    const std::string reply =
        post(exportEnvelope({.company = company,
                             .type = "Voucher",
                             .fetch = "AllInventoryEntries.StockItemName, AllInventoryEntries.Rate, "
                                      "AllInventoryEntries.Amount, AllInventoryEntries.BilledQty, "
                                      "AllInventoryEntries.AccountingAllocations.LedgerName"}));
    const auto document = parsed(reply);
    // Quantities begin with a blank. The whole one has no decimals, while the other keeps its
    // thousandths; rates have two decimals and join their unit with a slash.
    EXPECT_EQ(allTexts(document, "BILLEDQTY"), (std::vector<std::string>{" 10 Nos", " 2.345 kg"}));
    EXPECT_EQ(allTexts(document, "RATE"), (std::vector<std::string>{"150.00/Nos", "250.00/kg"}));
    EXPECT_EQ(allTexts(document, "STOCKITEMNAME"), (std::vector<std::string>{"Bolt", "Copper Wire"}));
    // Not fetched, so not written.
    EXPECT_EQ(reply.find("<ACTUALQTY"), std::string::npos);
    EXPECT_EQ(reply.find("<LEDGERENTRIES.LIST>"), std::string::npos);
    // A voucher without goods keeps an empty list padded to its indent of five blanks, one fewer
    // than the bill list, which lies a level deeper.
    EXPECT_NE(reply.find("<ALLINVENTORYENTRIES.LIST>     </ALLINVENTORYENTRIES.LIST>"), std::string::npos);
}

TEST_F(SimReplies, WritesOnlyTheFieldsThatAreFetched) {
    const std::string narrow =
        post(exportEnvelope({.company = company, .type = "Ledger", .fetch = "Name, GUID"}));
    EXPECT_NE(narrow.find("<LEDGER NAME=\"Cash\""), std::string::npos);
    EXPECT_NE(narrow.find("<GUID TYPE=\"String\">"), std::string::npos);
    for (const char* absent : {"<PARENT", "<EMAIL", "<LEDMAILINGDETAILS.LIST", "<OPENINGBALANCE"}) {
        EXPECT_EQ(narrow.find(absent), std::string::npos) << absent;
    }

    const auto wide =
        parsed(post(exportEnvelope({.company = company,
                                    .type = "Ledger",
                                    .fetch = "Name, Parent, OpeningBalance, Email, LedgerMobile, "
                                             "LedMailingDetails.Address, LedMailingDetails.Pincode",
                                    .formulae = {{"Party", "$Parent = \"Local Debtors\""}}})));
    EXPECT_EQ(wide.select_nodes("//COLLECTION/LEDGER").size(), 1u);
    EXPECT_EQ(firstText(wide, "OPENINGBALANCE"), "-125000.00");
    EXPECT_EQ(firstText(wide, "EMAIL"), "accounts@obrien.example.in");
    EXPECT_EQ(firstText(wide, "LEDGERMOBILE"), "");
    // The blank middle line of the address is kept, so the line after it keeps its place.
    EXPECT_EQ(allTexts(wide, "ADDRESS"), (std::vector<std::string>{"12, Market Street", "", "Bengaluru"}));
    EXPECT_EQ(firstText(wide, "PINCODE"), "560001");
}

// One request and the voucher numbers it should return. Formulae are pairs of a filter's name and
// its TDL text, written with XML escapes.
struct FilterCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> formulae;
    // The period as yyyymmdd, both days included; empty sets no limit. PY/001 shows the end: it is
    // missing from the April and May cases, yet a period up to 20240601 returns it, so it is dated
    // 1 June.
    std::string from;
    std::string to;
    std::vector<std::string> numbers;
};

class SimFilters : public SimReplies, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SimFilters, KeepsTheVouchersThatPassEveryFilter) {
    const FilterCase& c = GetParam();
    const auto document = parsed(post(exportEnvelope({.company = company,
                                                      .type = "Voucher",
                                                      .fetch = "VoucherNumber",
                                                      .formulae = c.formulae,
                                                      .from = c.from,
                                                      .to = c.to})));
    // The order counts too: results keep the books' date order, not that of the AlterIDs. With ids
    // 41, 47, 43, 44, 45, 46, the filter for ids above 44 passes the second, fifth and sixth
    // voucher: RC/001, PY/001 and RC/002.
    EXPECT_EQ(allTexts(document, "VOUCHERNUMBER"), c.numbers);
}

// The small company's 40 masters come first; its six vouchers carry the AlterIDs 41 to 46 in date order,
// and the April receipt was altered later to 47.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimFilters,
    ::testing::Values(
        FilterCase{"none", {}, "", "", {"SI/001", "RC/001", "SI/002", "JV/001", "PY/001", "RC/002"}},
        FilterCase{"after alter", {{"A", "$AlterID &gt; 44"}}, "", "", {"RC/001", "PY/001", "RC/002"}},
        FilterCase{"the month of May, upper bound exclusive",
                   {{"F", "$Date &gt;= $$Date:\"1-May-2024\""}, {"T", "$Date &lt; $$Date:\"1-Jun-2024\""}},
                   "20240501",
                   "20240531",
                   {"SI/002", "JV/001"}},
        FilterCase{"the period variables alone",
                   {},
                   "20240420",
                   "20240601",
                   {"RC/001", "SI/002", "JV/001", "PY/001"}},
        FilterCase{"period and alter together",
                   {{"A", "$AlterID &gt; 42"}, {"F", "$Date &gt;= $$Date:\"1-apr-2024\""}},
                   "20240401",
                   "20240430",
                   {"RC/001"}},
        FilterCase{"a filter without its formula lets nothing through", {{"Missing", ""}}, "", "", {}},
        FilterCase{
            "AND, OR and parentheses",
            {{"X", "($VoucherTypeName = \"Receipt\" OR $VoucherTypeName = \"journal\") AND NOT $IsOptional"}},
            "",
            "",
            {"RC/001", "JV/001"}},
        FilterCase{"logical fields", {{"C", "$IsCancelled"}}, "", "", {"PY/001"}}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a case's name, so other characters
        // become underscores: "after alter" turns into after_alter. Two descriptions must not end
        // up alike.
        std::string name = info.param.what;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST_F(SimReplies, AnswersACompanyThatIsNotOpenWithAnEmptyCollection) {
    // The second name is the start of the open company's name, so a match on a prefix would be
    // caught.
    for (const char* name : {"Nobody Ltd", "O&apos;Brien"}) {
        const std::string reply =
            post(exportEnvelope({.company = name, .type = "Voucher", .fetch = voucherFetch}));
        const auto document = parsed(reply);
        EXPECT_EQ(document.select_nodes("//COLLECTION/VOUCHER").size(), 0u) << name;
        // An unknown company is not reported as an error: the status stays 1, and the empty
        // collection is the sign of it.
        EXPECT_EQ(firstText(document, "STATUS"), "1");
        EXPECT_NE(reply.find("   <COLLECTION>   </COLLECTION>\r\n"), std::string::npos) << reply;
    }
    ASSERT_TRUE(sim.close(smallName));
    EXPECT_EQ(parsed(post(exportEnvelope({.company = company, .type = "Group"})))
                  .select_nodes("//COLLECTION/GROUP")
                  .size(),
              0u);
}

TEST_F(SimReplies, NamesTheCompanyWithoutRegardToCaseOrFallsBackToTheActiveOne) {
    tallysim::Company second = smallCompany();
    second.name = "Second Books";
    // Without items the second company answers 0 where the first answers 2, so the count tells
    // which of them served the request.
    second.items.clear();
    second.reindex();
    sim.addCompany(second);
    const auto items = [this](const std::string& name) {
        return parsed(post(exportEnvelope({.company = name, .type = "StockItem", .fetch = "Name"})))
            .select_nodes("//COLLECTION/STOCKITEM")
            .size();
    };
    EXPECT_EQ(items("o&apos;brien &amp; SONS"), 2u);
    EXPECT_EQ(items("Second Books"), 0u) << "an open company that is not the active one";
    EXPECT_EQ(items(""), 2u) << "no SVCURRENTCOMPANY: the active company";
    ASSERT_TRUE(sim.activate("Second Books"));
    EXPECT_EQ(items(""), 0u);
}

TEST_F(SimReplies, AnswersWhatItCannotServeAsTallyDoes) {
    const std::string unknown = "<RESPONSE>Unknown Request, cannot be processed</RESPONSE>\r\n";
    // Three inputs get the same answer: text that is not XML, a TALLYREQUEST the simulator does
    // not serve, and another root element.
    EXPECT_EQ(post("not xml at all"), unknown);
    EXPECT_EQ(post("<ENVELOPE><HEADER><TALLYREQUEST>Execute</TALLYREQUEST></HEADER></ENVELOPE>"), unknown);
    EXPECT_EQ(post("<NOTANENVELOPE/>"), unknown);

    const auto report =
        parsed(post("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
                    "<TYPE>Data</TYPE><ID>Balance Sheet X</ID></HEADER><BODY/></ENVELOPE>"));
    // A missing report, unlike a missing company, is an error with status 0, and the id is quoted
    // back.
    EXPECT_EQ(firstText(report, "LINEERROR"), "Could not find Report 'Balance Sheet X'!");
    EXPECT_EQ(firstText(report, "STATUS"), "0");

    // A collection of a type the company holds nothing of, or a request whose TDL defines no collection of
    // the requested name, is empty.
    std::string undefined = exportEnvelope({.company = company, .type = "Ledger", .id = "Wanted"});
    // The 13 characters are NAME="Wanted" with its quotes. Renaming the definition leaves the
    // request asking for Wanted, which nothing now defines.
    undefined.replace(undefined.find("NAME=\"Wanted\""), 13, "NAME=\"Other\"");
    for (const std::string& body : {exportEnvelope({.company = company, .type = "Godown"}), undefined}) {
        const auto document = parsed(post(body));
        EXPECT_EQ(document.select_nodes("//DATA/COLLECTION/*").size(), 0u) << body;
    }
}

} // namespace
