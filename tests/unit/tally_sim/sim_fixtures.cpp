/*
 * Supplies a small fixed company and the helpers for sending requests to the simulator as raw XML
 * and reading its replies. The company is built from the ground up: groups, then ledgers and
 * items, then vouchers that refer to those by index. Amounts are whole paise with debits negative,
 * and the entries of each voucher, stock included, add up to zero. Tests count on its exact names,
 * dates, amounts and order, so a change here can break expectations elsewhere. The envelope
 * builders join text without parsing it, and the reading helpers work on a parsed reply.
 */
#include "sim_fixtures.h"

#include <gtest/gtest.h>

namespace simtest {

using namespace tallysim;

namespace {

// A party with its details filled in, apart from a mobile number. The opening balance is
// -125000.00, a debit, and the blank middle address line lets tests see how gaps are handled.
Ledger party(const char* name, const char* parent, const char* state) {
    Ledger l;
    l.name = name;
    l.parent = parent;
    l.openingBalance = -12500000;
    l.mailingName = name;
    l.address = {"12, Market Street", "", "Bengaluru"};
    l.state = state;
    l.pincode = "560001";
    l.gstin = "29ABCDE1234F1Z5";
    l.pan = "ABCDE1234F";
    l.email = "accounts@obrien.example.in";
    l.phone = "080-2345678";
    return l;
}

} // namespace

Company smallCompany() {
    Company c;
    c.name = smallName;
    c.guid = "11111111-2222-3333-4444-555555555555";
    c.startingFrom = Date{2024, 4, 1};
    c.booksFrom = Date{2024, 4, 1};
    c.endingAt = Date{2025, 3, 31};
    c.state = "Karnataka";
    c.voucherTypes = tallyVoucherTypes();
    addTallyGroups(c);
    c.addGroup("Local Debtors", "Sundry Debtors");
    // Returns the position of the ledger just added, which voucher entries use to refer to it.
    // These positions hold only as long as ledgers are appended and never inserted or removed.
    auto ledger = [&c](const char* name, const char* parent) {
        Ledger l;
        l.name = name;
        l.parent = parent;
        c.addLedger(std::move(l));
        return static_cast<std::uint32_t>(c.ledgers.size() - 1);
    };
    const std::uint32_t cash = ledger("Cash", "Cash-in-Hand");
    const std::uint32_t bank = ledger("HDFC Bank", "Bank Accounts");
    const std::uint32_t sales = ledger("Sales", "Sales Accounts");
    const std::uint32_t cgst = ledger("Output CGST", "Duties & Taxes");
    const std::uint32_t sgst = ledger("Output SGST", "Duties & Taxes");
    const std::uint32_t rent = ledger("Rent", "Indirect Expenses");
    const std::uint32_t provision = ledger("Outstanding Expenses", "Provisions");
    c.addLedger(party("Acme \"Tools\" <South>", "Local Debtors", "Karnataka"));
    const auto acme = static_cast<std::uint32_t>(c.ledgers.size() - 1);
    // Has both a mobile and a landline number but no address or tax details, the opposite case to
    // the party above.
    Ledger bare;
    bare.name = "Walk-in Customer";
    bare.parent = "Sundry Debtors";
    bare.mobile = "9876543210";
    bare.phone = "080-1111111";
    c.addLedger(std::move(bare));
    // The sale below refers to the items as 0 and 1, so Bolt has to be added before Copper Wire.
    c.addItem("Bolt", "Nos");
    c.addItem("Copper Wire", "kg");

    const auto add = [&c](Voucher v) {
        c.addVoucher(std::move(v));
        return c.vouchers.size() - 1;
    };

    Voucher sale;
    sale.date = Date{2024, 4, 5};
    sale.type = "Sales";
    sale.number = "SI/001";
    sale.narration = "Bolts & wire";
    sale.party = acme;
    sale.invoice = true;
    // 10 Bolts at 150.00 and 2.345 kg of wire at 250.00 make 2086.25; 9% CGST and SGST are 187.76 each.
    sale.entries = {{acme, 0}, {cgst, 18776}, {sgst, 18776}};
    // Each row gives item, ledger, quantity in thousandths, rate and amount. For the wire, 2345
    // times 25000 divided by 1000 is 58625 paise.
    sale.inventory = {{0, sales, 10000, 15000, 150000}, {1, sales, 2345, 25000, 58625}};
    Paise rest = 0;
    // Starts at 1 to skip the party's entry, which is still zero. The taxes give 37552, and the
    // goods bring the sum to 246177.
    for (std::size_t i = 1; i < sale.entries.size(); ++i) {
        rest += sale.entries[i].amount;
    }
    for (const InventoryEntry& e : sale.inventory) {
        rest += e.amount;
    }
    // The party is debited with the whole sum, -246177, so the voucher balances whatever the other
    // amounts are.
    sale.entries[0].amount = -rest;
    sale.bills = {{0, "SI/001", "New Ref", -rest}};
    add(sale);
    const Paise invoiceTotal = rest;

    Voucher receipt;
    receipt.date = Date{2024, 4, 20};
    receipt.type = "Receipt";
    receipt.number = "RC/001";
    receipt.narration = "Ch. No. 000123";
    receipt.party = acme;
    receipt.entries = {{acme, 100000}, {bank, -100000}};
    // Two allocations to the same bill make up the full 1000.00 received, which shows how a
    // repeated bill name is treated.
    receipt.bills = {{0, "SI/001", "Agst Ref", 30000}, {0, "SI/001", "Agst Ref", 70000}};
    add(receipt);

    // A sale without stock: the sales ledger is posted directly, and the narration is left empty.
    Voucher service;
    service.date = Date{2024, 5, 2};
    service.type = "Sales";
    service.number = "SI/002";
    service.party = acme;
    service.entries = {{acme, -50000}, {sales, 50000}};
    service.bills = {{0, "SI/002", "New Ref", -50000}};
    add(service);

    // Has neither a party nor bills, so it covers a voucher made of ledger entries alone.
    Voucher journal;
    journal.date = Date{2024, 5, 31};
    journal.type = "Journal";
    journal.number = "JV/001";
    journal.narration = "Provision for rent";
    journal.entries = {{rent, -2500000}, {provision, 2500000}};
    add(journal);

    Voucher cancelled;
    cancelled.date = Date{2024, 6, 1};
    cancelled.type = "Payment";
    cancelled.number = "PY/001";
    // The cancelled voucher keeps its entries, so readers have to go by the flag and not by
    // missing lines.
    cancelled.cancelled = true;
    cancelled.entries = {{rent, -100}, {cash, 100}};
    add(cancelled);

    Voucher optional;
    optional.date = Date{2024, 6, 30};
    optional.type = "Receipt";
    optional.number = "RC/002";
    optional.reference = "advance";
    optional.optional = true;
    optional.party = acme;
    // The amount is what remains of the invoice after the April receipt: 246177 less 100000 is
    // 146177 paise. It is held on account under an empty bill name, so it settles no named bill.
    optional.entries = {{acme, invoiceTotal - 100000}, {cash, -(invoiceTotal - 100000)}};
    optional.bills = {{0, "", "On Account", invoiceTotal - 100000}};
    add(optional);

    // The April receipt was edited in July: a fresh AlterID, the same MasterID.
    c.vouchers[1].alterId = c.nextAlterId();
    return c;
}

// Empty fields leave out their whole element, so a test can send a request without a company,
// dates or fetch list. Values are inserted as they are, so the caller must already have escaped
// characters such as & and <.
std::string exportEnvelope(const Export& r) {
    std::string variables = "<SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>";
    if (!r.company.empty()) {
        variables += "<SVCURRENTCOMPANY>" + r.company + "</SVCURRENTCOMPANY>";
    }
    if (!r.from.empty()) {
        variables += "<SVFROMDATE>" + r.from + "</SVFROMDATE>";
    }
    if (!r.to.empty()) {
        variables += "<SVTODATE>" + r.to + "</SVTODATE>";
    }
    std::string filters;
    std::string formulae;
    // Each formula is written twice under one name: as a filter inside the collection and as a
    // definition after it. The filter refers to the definition by that name.
    for (const auto& [name, expression] : r.formulae) {
        filters += "<FILTER>" + name + "</FILTER>";
        formulae += "<SYSTEM TYPE=\"Formulae\" NAME=\"" + name + "\">" + expression + "</SYSTEM>";
    }
    const std::string fetch = r.fetch.empty() ? "" : "<FETCH>" + r.fetch + "</FETCH>";
    return "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</"
           "TYPE><ID>" +
           r.id + "</ID></HEADER>\n<BODY><DESC><STATICVARIABLES>" + variables +
           "</STATICVARIABLES>\n<TDL><TDLMESSAGE><COLLECTION NAME=\"" + r.id + "\" ISMODIFY=\"No\"><TYPE>" +
           r.type + "</TYPE>" + fetch + filters + "</COLLECTION>" + formulae +
           "</TDLMESSAGE></TDL>\n</DESC></BODY></ENVELOPE>";
}

// The objects are ready-made XML placed inside the message element. An empty importDups leaves out
// the setting altogether, which differs from sending it empty.
std::string importEnvelope(const std::string& company, const std::string& report, const std::string& objects,
                           const std::string& importDups) {
    std::string variables = "<SVCURRENTCOMPANY>" + company + "</SVCURRENTCOMPANY>";
    if (!importDups.empty()) {
        variables += "<IMPORTDUPS>" + importDups + "</IMPORTDUPS>";
    }
    return "<ENVELOPE><HEADER><TALLYREQUEST>Import "
           "Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
           "<REPORTNAME>" +
           report + "</REPORTNAME><STATICVARIABLES>" + variables +
           "</STATICVARIABLES></REQUESTDESC><REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\">" + objects +
           "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}

pugi::xml_document parsed(const std::string& reply) {
    pugi::xml_document document;
    // load_buffer copies the text, so the document stays valid after the reply is gone.
    const pugi::xml_parse_result result = document.load_buffer(reply.data(), reply.size());
    // EXPECT is used because ASSERT cannot return from a function that yields a value. After a
    // parse error the test is marked as failed but carries on, and the message shows at most 2000
    // bytes of the reply.
    EXPECT_TRUE(result) << result.description() << "\n" << reply.substr(0, 2000);
    return document;
}

// Searches at any depth and takes the first match. A missing element gives "(none)" while an empty
// one gives an empty string, so tests can tell them apart.
std::string firstText(const pugi::xml_document& document, const char* name) {
    const pugi::xpath_node node = document.select_node((std::string("//") + name).c_str());
    return node ? std::string(node.node().text().get()) : std::string("(none)");
}

// Empty elements add an empty string, so the size of the result equals the number of matching
// elements. No match gives an empty vector.
std::vector<std::string> allTexts(const pugi::xml_document& document, const char* name) {
    std::vector<std::string> out;
    for (const pugi::xpath_node& node : document.select_nodes((std::string("//") + name).c_str())) {
        out.emplace_back(node.node().text().get());
    }
    return out;
}

} // namespace simtest
