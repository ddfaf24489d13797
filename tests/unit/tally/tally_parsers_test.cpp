/*
 * Feeds hand-built number texts and XML replies to the Tally readers and compares what comes back
 * with expected values or records. The number tests call the tally functions directly, one text
 * per table row. The parser tests assemble a reply from the string helpers: header, ledgerEntry,
 * bill and inventory produce elements, voucher wraps them, and collectionReply puts the result
 * into the reply envelope that TallyXml receives. Helper text is pasted in without escaping, so
 * callers write entities such as &amp; themselves. The tests share no mutable state and may run in
 * any order.
 */
#include "common/failures.h"
#include "tally/tally_reading.h"
#include "tally/tally_xml.h"
#include "tally_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Tally's collection reply around the objects: counters in CMPINFO that share the objects' tags, CRLF.
QByteArray collectionReply(const QByteArray& objects) {
    // The CMPINFO counters are bait: a GROUP or VOUCHER holding just 0 has neither name nor GUID,
    // so it must not turn up as an extra record in an expected list. The objects land directly
    // under COLLECTION and must be well-formed, or the whole reply stops being XML.
    return QByteArray(
               "<ENVELOPE>\r\n <HEADER>\r\n  <VERSION>1</VERSION>\r\n  <STATUS>1</STATUS>\r\n </HEADER>\r\n"
               " <BODY>\r\n  <DESC>\r\n   <CMPINFO>\r\n    <GROUP>0</GROUP>\r\n    <LEDGER>0</LEDGER>\r\n"
               "    <STOCKITEM>0</STOCKITEM>\r\n    <VOUCHER>0</VOUCHER>\r\n   </CMPINFO>\r\n  </DESC>\r\n"
               "  <DATA>\r\n   <COLLECTION ISMSTDEPTYPE=\"Yes\" MSTDEPTYPE=\"8\">\r\n") +
           objects + "   </COLLECTION>\r\n  </DATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";
}

// Number rules

TEST(TallyNumbers, WholeNumber) {
    // The whole text has to be an integer once the blanks around it are gone, so "12a" and "1.5"
    // give 0 rather than 12 and 1. The largest qint64 still reads, while a longer number gives 0
    // and is not clamped. A caller therefore cannot tell a real 0 from absent or unreadable text.
    const struct {
        std::optional<QString> text;
        qint64 expected;
    } cases[] = {
        {QStringLiteral(" 1033"), 1033},
        {QStringLiteral("-7"), -7},
        {QStringLiteral("+7"), 7},
        {QStringLiteral("12a"), 0},
        {QStringLiteral("1.5"), 0},
        {QStringLiteral("1,000"), 0},
        {QStringLiteral("-"), 0},
        {QString(), 0},
        {std::nullopt, 0},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("99999999999999999999"), 0},
    };
    for (const auto& entry : cases) {
        // The trace names the failing row, since the expectation below is the same source line for
        // all of them. A missing optional has no text to print, hence the placeholder.
        SCOPED_TRACE(entry.text.value_or(QStringLiteral("(absent)")).toStdString());
        EXPECT_EQ(tally::wholeNumber(entry.text), entry.expected);
    }
}

// Amount reads a number at the front and ignores what follows: "-1,25,000.00 Dr" loses its commas
// and suffix and gives -125000, with the sign taken from the minus and not from "Dr". "12.5.6"
// stops at the second point and gives 12.5. A digit must come first or straight after the minus,
// so "+5", ".5", "- 5" and "(-)500" have no amount.
TEST(TallyNumbers, Amount) {
    const struct {
        std::optional<QString> text;
        std::optional<double> expected;
    } cases[] = {
        {QStringLiteral("-1,25,000.00 Dr"), -125000.0},
        {QStringLiteral(" 1500.00"), 1500.0},
        {QStringLiteral("-7750.00"), -7750.0},
        {QStringLiteral("12.5.6"), 12.5},
        {QStringLiteral("12."), 12.0},
        {QStringLiteral("0.00"), 0.0},
        {QStringLiteral("155.00/kg"), 155.0},
        {QStringLiteral("  , 42 "), 42.0},
        {QStringLiteral("(-)500"), std::nullopt},
        {QStringLiteral("+5"), std::nullopt},
        {QStringLiteral(".5"), std::nullopt},
        {QStringLiteral("- 5"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.value_or(QStringLiteral("(absent)")).toStdString());
        // Both sides are optionals, so this keeps "0.00", which is a value of 0, apart from an
        // empty text, which has no value.
        EXPECT_EQ(tally::amount(entry.text), entry.expected);
    }
}

TEST(TallyNumbers, Quantity) {
    const struct {
        std::optional<QString> text;
        std::optional<double> number;
        // Rows that expect no quantity hold an empty string here, which is not compared.
        const char* unit;
    } cases[] = {
        {QStringLiteral(" 10 Nos"), 10.0, "Nos"},
        {QStringLiteral(" 50.000 kg"), 50.0, "kg"},
        {QStringLiteral("150.00/Nos"), 150.0, "Nos"},
        {QStringLiteral("1,200.5 Box of 10"), 1200.5, "Box of 10"},
        {QStringLiteral("7"), 7.0, ""},
        {QStringLiteral(".5 L"), 0.5, "L"},
        {QStringLiteral("-3 Nos"), -3.0, "Nos"},
        {QStringLiteral("10Nos"), 10.0, "Nos"},
        {QStringLiteral("Nos"), std::nullopt, ""},
        {QString(), std::nullopt, ""},
        {std::nullopt, std::nullopt, ""},
        // The edges of the expression that defines the rule: its white space is ASCII and includes the
        // vertical tab, its number backtracks to end in a digit, and its unit cannot hold a line feed.
        {QStringLiteral("10\nNos"), 10.0, "Nos"},
        {QStringLiteral("10 N\nos"), std::nullopt, ""},
        {QStringLiteral("\v10\vNos"), 10.0, "Nos"},
        {QStringLiteral("12,"), 12.0, ","},
        {QStringLiteral("1,2\n3"), 12.0, "3"},
        {QStringLiteral("-.5 L"), -0.5, "L"},
        {QStringLiteral(",.5"), 0.5, ""},
        {QStringLiteral("3."), 3.0, "."},
        {QStringLiteral("1.2.3 kg"), 1.2, ".3 kg"},
        {QString::fromUtf8("10\xc2\xa0Nos"), 10.0, "Nos"},
        {QString::fromUtf8("\xc2\xa0"
                           "10"),
         std::nullopt, ""},
        {QStringLiteral("5 / Nos"), 5.0, "Nos"},
        {QStringLiteral("5 //Nos"), 5.0, "/Nos"},
    };
    // The two rows with a non-breaking space differ on purpose: after the number the space does
    // not end up in the unit, but in front of the number it prevents any reading.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text.value_or(QStringLiteral("(absent)")).toStdString());
        const std::optional<tally::Quantity> read = tally::quantity(entry.text);
        // This has to be an ASSERT: if a quantity were read where none is expected, the code below
        // would dereference an empty optional. A mismatch leaves the test at once, so the rows
        // after it are not tried.
        ASSERT_EQ(read.has_value(), entry.number.has_value());
        if (read) {
            EXPECT_EQ(read->number, *entry.number);
            EXPECT_EQ(read->unit, QString::fromLatin1(entry.unit));
        }
    }
}

// Decimal is the strict reader: apart from blanks at the ends, the whole text must be one number.
// "1,000.00" and "10 Dr" are refused here although amount takes such texts. Exponents are allowed
// if they have digits, so "5.e2" is 500 but "1e" is nothing. A number too large for a double, such
// as "1e999", gives no value rather than infinity.
TEST(TallyNumbers, Decimal) {
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"12.50", 12.5},
        {" 12.50 ", 12.5},
        {"+5", 5.0},
        {"-5.", -5.0},
        {".5", 0.5},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"5.e2", 500.0},
        {"-.5e-1", -0.05},
        {"1e", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"1,000.00", std::nullopt},
        {"10 Dr", std::nullopt},
        {"1e999", std::nullopt},
        {"+-5", std::nullopt},
        {"0x10", std::nullopt},
        {"\xd9\xa1", std::nullopt},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.text);
        // The comparison is exact. -0.05 has no exact binary form, so "-.5e-1" passes only if the
        // reader yields the same double as the literal in the table.
        EXPECT_EQ(tally::decimal(QString::fromUtf8(entry.text)), entry.expected);
    }
}

// The two helpers treat case differently: yes accepts "YES" as well as "Yes", while parentName
// turns only the exact spelling "Primary" into an empty parent and returns "primary" unchanged.
TEST(TallyNumbers, YesAndParent) {
    EXPECT_TRUE(tally::yes(QStringLiteral("Yes")));
    EXPECT_TRUE(tally::yes(QStringLiteral("YES")));
    EXPECT_FALSE(tally::yes(QStringLiteral("No")));
    EXPECT_FALSE(tally::yes(QStringLiteral("y")));
    EXPECT_FALSE(tally::yes(std::nullopt));
    EXPECT_EQ(tally::parentName(QStringLiteral("Primary")), QString());
    // QString compares a null string equal to an empty one, so these checks do not settle which of
    // the two is returned.
    EXPECT_EQ(tally::parentName(std::nullopt), QString());
    EXPECT_EQ(tally::parentName(QStringLiteral("primary")), QStringLiteral("primary"));
    EXPECT_EQ(tally::parentName(QStringLiteral("Current Assets")), QStringLiteral("Current Assets"));
}

// Groups

TEST(TallyParseGroups, ReadsEveryGroupWithAGuidAndAName) {
    // Three of the six groups survive. The first takes its name from the attribute, not from the
    // nested alias, and its parent holds a reference to a control character that XML 1.0 forbids,
    // which must neither fail the reply nor hide the "Primary" behind it. The second has no
    // attribute and uses its NAME child, trimmed. The last three lack a GUID or a name, and a GUID
    // of blanks counts as lacking.
    const QByteArray reply = collectionReply(
        "    <GROUP NAME=\"Capital Account\" RESERVEDNAME=\"Capital Account\">\r\n"
        "     <GUID TYPE=\"String\">g-cap</GUID>\r\n"
        "     <PARENT TYPE=\"String\">&#4; Primary</PARENT>\r\n"
        "     <ALTERID TYPE=\"Number\"> 12</ALTERID>\r\n"
        "     <LANGUAGENAME.LIST>\r\n      <NAME.LIST TYPE=\"String\">\r\n       <NAME>Alias</NAME>\r\n"
        "      </NAME.LIST>\r\n     </LANGUAGENAME.LIST>\r\n"
        "    </GROUP>\r\n"
        "    <GROUP>\r\n     <NAME> Bank OD A/c </NAME>\r\n     <GUID>g-od</GUID>\r\n"
        "     <PARENT>Loans (Liability)</PARENT>\r\n    </GROUP>\r\n"
        "    <GROUP NAME=\"Loans &amp; Advances "
        "(Asset)\"><GUID>g-loans</GUID><ALTERID>x</ALTERID></GROUP>\r\n"
        "    <GROUP NAME=\"No guid\"><PARENT>Primary</PARENT></GROUP>\r\n"
        "    <GROUP><GUID>g-nameless</GUID></GROUP>\r\n"
        "    <GROUP NAME=\"Empty guid\"><GUID>  </GUID></GROUP>\r\n");
    // Order matters here, since lists compare element by element: groups come back in reply order.
    // The third group shows two defaults, an alterId of 0 for the unreadable "x" and an empty
    // parent for a missing element.
    const QList<TallyGroup> expected{
        {.guid = QStringLiteral("g-cap"),
         .name = QStringLiteral("Capital Account"),
         .parent = QString(),
         .alterId = 12},
        {.guid = QStringLiteral("g-od"),
         .name = QStringLiteral("Bank OD A/c"),
         .parent = QStringLiteral("Loans (Liability)"),
         .alterId = 0},
        {.guid = QStringLiteral("g-loans"),
         .name = QStringLiteral("Loans & Advances (Asset)"),
         .parent = QString(),
         .alterId = 0},
    };
    EXPECT_EQ(TallyXml::parseGroups(reply), expected);
}

TEST(TallyParsers, EveryParserFailsOnAReplyThatIsNotXml) {
    // Only the closing ENVELOPE tag is missing and the group inside is complete. A parser that
    // returned what it had read before noticing the end would fail this test, as nothing partial
    // may come back.
    const QByteArray broken("<ENVELOPE><GROUP NAME=\"A\"><GUID>g</GUID></GROUP>");
    // The cast discards the result explicitly, because only the exception matters here.
    EXPECT_THROW(static_cast<void>(TallyXml::parseGroups(broken)), ParseFailure);
    EXPECT_THROW(static_cast<void>(TallyXml::parseLedgers(broken)), ParseFailure);
    EXPECT_THROW(static_cast<void>(TallyXml::parseStockItems(broken)), ParseFailure);
    EXPECT_THROW(static_cast<void>(TallyXml::parseVouchers(broken)), ParseFailure);
    // A reply that cannot be parsed must throw here too. Returning a refusal text would claim an
    // answer from Tally that was never read.
    EXPECT_THROW(static_cast<void>(TallyXml::importRefusal(broken)), ParseFailure);
}

// Ledgers

TallyLedger ledger(const char* guid, const char* name) {
    // Fields not set here keep their defaults, so a test spells out only what its XML should fill
    // in. Stock items use this helper as well, because parseStockItems returns the same record
    // type.
    TallyLedger result;
    result.guid = QString::fromUtf8(guid);
    result.name = QString::fromUtf8(name);
    return result;
}

TEST(TallyParseLedgers, ReadsContactsBalancesAndTheLatestMailingDetails) {
    // Acme has two mailing lists and the later one wins. Cash has none, so its address comes from
    // the ledger itself. The third ledger has a mailing list that is blank, and its loose ADDRESS
    // element must not be picked up instead. The last two ledgers lack a GUID or a name and are
    // dropped.
    const QByteArray reply = collectionReply(
        "    <LEDGER NAME=\"Acme Traders\" RESERVEDNAME=\"\">\r\n"
        "     <GUID TYPE=\"String\">l-acme</GUID>\r\n"
        "     <PARENT TYPE=\"String\">Sundry Debtors</PARENT>\r\n"
        "     <ALTERID TYPE=\"Number\"> 77</ALTERID>\r\n"
        "     <OPENINGBALANCE TYPE=\"Amount\">-1,25,000.00 Dr</OPENINGBALANCE>\r\n"
        "     <CLOSINGBALANCE TYPE=\"Amount\"></CLOSINGBALANCE>\r\n"
        "     <PARTYGSTIN TYPE=\"String\">27AAAAA0000A1Z5</PARTYGSTIN>\r\n"
        "     <INCOMETAXNUMBER TYPE=\"String\">AAAAA0000A</INCOMETAXNUMBER>\r\n"
        "     <LEDGERMOBILE TYPE=\"String\"></LEDGERMOBILE>\r\n"
        "     <LEDGERPHONE TYPE=\"String\"> 022-1234 </LEDGERPHONE>\r\n"
        "     <EMAIL TYPE=\"String\">acme@example.com</EMAIL>\r\n"
        "     <LEDMAILINGDETAILS.LIST>\r\n"
        "      <ADDRESS.LIST TYPE=\"String\">\r\n       <ADDRESS>Old street</ADDRESS>\r\n      "
        "</ADDRESS.LIST>\r\n"
        "      <PINCODE>111111</PINCODE>\r\n"
        "     </LEDMAILINGDETAILS.LIST>\r\n"
        "     <LEDMAILINGDETAILS.LIST>\r\n"
        "      <ADDRESS.LIST TYPE=\"String\">\r\n       <ADDRESS>Line A</ADDRESS>\r\n       <ADDRESS>  "
        "</ADDRESS>\r\n"
        "       <ADDRESS>Line B</ADDRESS>\r\n      </ADDRESS.LIST>\r\n"
        "      <PINCODE> 400001 </PINCODE>\r\n      <PINCODE>999999</PINCODE>\r\n"
        "     </LEDMAILINGDETAILS.LIST>\r\n"
        "    </LEDGER>\r\n"
        "    <LEDGER NAME=\"Cash\">\r\n"
        "     <GUID>l-cash</GUID>\r\n     <PARENT>Cash-in-Hand</PARENT>\r\n"
        "     <OPENINGBALANCE>(-)500</OPENINGBALANCE>\r\n"
        "     <LEDGERMOBILE> 98200 00000 </LEDGERMOBILE>\r\n     <LEDGERPHONE>022</LEDGERPHONE>\r\n"
        "     <ADDRESS.LIST><ADDRESS>On the ledger itself</ADDRESS></ADDRESS.LIST>\r\n"
        "     <PINCODE></PINCODE><PINCODE>400002</PINCODE>\r\n"
        "    </LEDGER>\r\n"
        "    <LEDGER NAME=\"Empty details\">\r\n"
        "     <GUID>l-empty</GUID>\r\n     <PARENT>&#4; Primary</PARENT>\r\n"
        "     <OPENINGBALANCE></OPENINGBALANCE>\r\n     <PARTYGSTIN></PARTYGSTIN>\r\n     <EMAIL> "
        "</EMAIL>\r\n"
        "     <LEDGERMOBILE/><LEDGERPHONE/>\r\n"
        "     <ADDRESS>Outside the mailing details</ADDRESS>\r\n"
        "     <LEDMAILINGDETAILS.LIST>      </LEDMAILINGDETAILS.LIST>\r\n"
        "    </LEDGER>\r\n"
        "    <LEDGER NAME=\"No guid\"><PARENT>Primary</PARENT></LEDGER>\r\n"
        "    <LEDGER><GUID>l-nameless</GUID></LEDGER>\r\n");

    TallyLedger acme = ledger("l-acme", "Acme Traders");
    acme.parent = QStringLiteral("Sundry Debtors");
    acme.alterId = 77;
    acme.openingBalance = -125000.0;
    acme.gstin = QStringLiteral("27AAAAA0000A1Z5");
    acme.pan = QStringLiteral("AAAAA0000A");
    // LEDGERMOBILE is present but empty, so the phone falls back to LEDGERPHONE, trimmed.
    acme.phone = QStringLiteral("022-1234");
    acme.email = QStringLiteral("acme@example.com");
    // The blank line between A and B is left out before joining, otherwise the text would hold two
    // separators in a row. "Old street" from the earlier list must not appear.
    acme.address = QStringLiteral("Line A, Line B");
    // The first PINCODE of the later list counts, neither the 999999 after it nor the 111111 of
    // the earlier list.
    acme.pincode = QStringLiteral("400001");

    // No opening balance is set because "(-)500" is unreadable, and no pincode because the first
    // PINCODE is empty and the 400002 after it is not consulted.
    TallyLedger cash = ledger("l-cash", "Cash");
    cash.parent = QStringLiteral("Cash-in-Hand");
    // A filled mobile number wins over LEDGERPHONE. The blank inside it is kept, as trimming
    // touches just the ends.
    cash.phone = QStringLiteral("98200 00000");
    cash.address = QStringLiteral("On the ledger itself");

    // Empty elements count as no value: the blank balance, GSTIN, email and both phone fields
    // leave the record as the helper made it.
    const TallyLedger empty = ledger("l-empty", "Empty details");

    const QList<TallyLedger> expected{acme, cash, empty};
    EXPECT_EQ(TallyXml::parseLedgers(reply), expected);
}

TEST(TallyParseStockItems, KeepOnlyGuidNameAndAlterId) {
    // The bolt also carries PARENT, OPENINGBALANCE and EMAIL, tags that the ledger parser reads
    // into the same record type. The expected records leave them unset, which shows that stock
    // items do not pass through the full ledger reading.
    const QByteArray reply =
        collectionReply("    <STOCKITEM NAME=\"Bolt\" RESERVEDNAME=\"\">\r\n"
                        "     <GUID TYPE=\"String\">s-bolt</GUID>\r\n     <PARENT>Hardware</PARENT>\r\n"
                        "     <ALTERID TYPE=\"Number\"> 9</ALTERID>\r\n"
                        "     <OPENINGBALANCE TYPE=\"Quantity\"> 10 Nos</OPENINGBALANCE>\r\n     "
                        "<EMAIL>x@example.com</EMAIL>\r\n"
                        "    </STOCKITEM>\r\n"
                        "    <STOCKITEM><NAME>Nut</NAME><GUID>s-nut</GUID></STOCKITEM>\r\n"
                        "    <STOCKITEM NAME=\"No guid\"/>\r\n");
    TallyLedger bolt = ledger("s-bolt", "Bolt");
    bolt.alterId = 9;
    const QList<TallyLedger> expected{bolt, ledger("s-nut", "Nut")};
    EXPECT_EQ(TallyXml::parseStockItems(reply), expected);
}

// Vouchers

QByteArray voucher(const QByteArray& body, const QByteArray& attributes = " VCHTYPE=\"Receipt\"") {
    // The attributes are pasted straight after the VCHKEY value, so they must begin with a space.
    // Passing an empty string removes VCHTYPE and leaves the voucher without any type of its own.
    return "    <VOUCHER REMOTEID=\"r\" VCHKEY=\"k\"" + attributes + " ACTION=\"Create\" OBJVIEW=\"x\">\r\n" +
           body + "    </VOUCHER>\r\n";
}

QByteArray ledgerEntry(const char* list, const char* ledgerName, const char* amount,
                       const QByteArray& extra = {}) {
    // A null name or amount leaves the element out, while "" writes an empty one. Tests rely on
    // the difference between missing and empty, so keep the two apart.
    QByteArray entry = QByteArray("     <") + list + ">\r\n";
    if (ledgerName) {
        entry += QByteArray("      <LEDGERNAME>") + ledgerName + "</LEDGERNAME>\r\n";
    }
    // The flag says No whatever the sign of the amount, so an expected debit can come only from a
    // negative AMOUNT.
    entry += "      <ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>\r\n";
    if (amount) {
        entry += QByteArray("      <AMOUNT>") + amount + "</AMOUNT>\r\n";
    }
    entry += "      <BANKALLOCATIONS.LIST>       </BANKALLOCATIONS.LIST>\r\n";
    // The extra text goes inside the entry, before its closing tag, which makes bill allocations
    // children of the ledger entry.
    return entry + extra + "     </" + list + ">\r\n";
}

QByteArray bill(const char* name, const char* type, const char* amount) {
    // As in ledgerEntry, null omits the name or the amount and "" writes an empty element. The
    // bill type is written in every case.
    QByteArray allocation("      <BILLALLOCATIONS.LIST>\r\n");
    if (name) {
        allocation += QByteArray("       <NAME>") + name + "</NAME>\r\n";
    }
    allocation += QByteArray("       <BILLTYPE>") + type + "</BILLTYPE>\r\n";
    if (amount) {
        allocation += QByteArray("       <AMOUNT>") + amount + "</AMOUNT>\r\n";
    }
    return allocation + "       <INTERESTCOLLECTION.LIST>        </INTERESTCOLLECTION.LIST>\r\n"
                        "      </BILLALLOCATIONS.LIST>\r\n";
}

QByteArray inventory(const char* item, const QByteArray& fields, const QList<const char*>& ledgers,
                     const char* list = "ALLINVENTORYENTRIES.LIST") {
    // The list tag is a parameter because vouchers may carry their stock under either
    // ALLINVENTORYENTRIES.LIST or INVENTORYENTRIES.LIST.
    QByteArray entry = QByteArray("     <") + list + ">\r\n";
    if (item) {
        entry += QByteArray("      <STOCKITEMNAME>") + item + "</STOCKITEMNAME>\r\n";
    }
    entry += fields;
    // The batch repeats AMOUNT and BILLEDQTY one level deeper with other values. A parser that
    // searched below the entry's own children would find -1.00 and 1 Nos, and the cases with a
    // missing amount or quantity would wrongly succeed.
    entry += "      <BATCHALLOCATIONS.LIST>\r\n       <AMOUNT>-1.00</AMOUNT>\r\n"
             "       <BILLEDQTY> 1 Nos</BILLEDQTY>\r\n      </BATCHALLOCATIONS.LIST>\r\n";
    // Each allocation is written with 1500.00, independent of the AMOUNT in the fields. That lets
    // a test see which of the two a value came from.
    for (const char* name : ledgers) {
        entry +=
            QByteArray("      <ACCOUNTINGALLOCATIONS.LIST>\r\n       <LEDGERNAME>") + name +
            "</LEDGERNAME>\r\n       <AMOUNT>1500.00</AMOUNT>\r\n      </ACCOUNTINGALLOCATIONS.LIST>\r\n";
    }
    return entry + "     </" + list + ">\r\n";
}

QByteArray header(const char* guid, const char* date) {
    // Null leaves out the element and "" keeps it empty, so both ways of lacking a GUID or a date
    // can be tested.
    QByteArray fields;
    if (date) {
        fields += QByteArray("     <DATE TYPE=\"Date\">") + date + "</DATE>\r\n";
    }
    if (guid) {
        fields += QByteArray("     <GUID TYPE=\"String\">") + guid + "</GUID>\r\n";
    }
    return fields;
}

TEST(TallyParseVouchers, ReadsTheVoucherFields) {
    const QByteArray reply = collectionReply(voucher(
        header("v-1", "20240415") +
        "     <ALTERID TYPE=\"Number\"> 501</ALTERID>\r\n     <MASTERID TYPE=\"Number\"> 42</MASTERID>\r\n"
        "     <VOUCHERTYPENAME TYPE=\"String\">Receipt</VOUCHERTYPENAME>\r\n"
        "     <VOUCHERNUMBER>R/7</VOUCHERNUMBER>\r\n"
        "     <NARRATION>Cheque &amp; cash&#13;&#10; received</NARRATION>\r\n"
        "     <REFERENCE> ref-9 </REFERENCE>\r\n"
        "     <ISCANCELLED TYPE=\"Logical\">Yes</ISCANCELLED>\r\n     <ISOPTIONAL "
        "TYPE=\"Logical\">No</ISOPTIONAL>\r\n" +
        ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "1500.00",
                    bill("INV-7", "Agst Ref", "1000.00") + bill("ADV-1", "New Ref", "500.00")) +
        ledgerEntry("ALLLEDGERENTRIES.LIST", "Cash", "-1500.00")));
    const QList<TallyVoucher> vouchers = TallyXml::parseVouchers(reply);
    // The size is asserted first because front() on an empty list is undefined.
    ASSERT_EQ(vouchers.size(), 1);
    TallyVoucher expected;
    expected.guid = QStringLiteral("v-1");
    expected.alterId = 501;
    expected.masterId = 42;
    expected.date = QDate(2024, 4, 15);
    expected.type = QStringLiteral("Receipt");
    expected.number = QStringLiteral("R/7");
    // The text holds a carriage return, a line feed and a space between "cash" and "received". The
    // whole run becomes a single space, and the entity becomes a plain ampersand.
    expected.narration = QStringLiteral("Cheque & cash received");
    expected.reference = QStringLiteral("ref-9");
    // The sign picks the side: Acme's 1500.00 is a credit, and Cash's -1500.00 becomes a debit of
    // 1500 without its sign. The unused side is 0.
    expected.lines = {{.ledger = QStringLiteral("Acme"), .debit = 0, .credit = 1500},
                      {.ledger = QStringLiteral("Cash"), .debit = 1500, .credit = 0}};
    expected.newBill = QStringLiteral("ADV-1");
    expected.isCancelled = true;
    expected.isOptional = false;
    // Only the "Agst Ref" allocation is listed with its amount. The "New Ref" one gives just its
    // name, in newBill, and its 500 is not kept here.
    expected.againstBills = {{QStringLiteral("INV-7"), 1000}};
    EXPECT_EQ(vouchers.front(), expected);
    EXPECT_EQ(vouchers.front().totalDebit(), 1500.0);
    EXPECT_EQ(vouchers.front().totalCredit(), 1500.0);
}

TEST(TallyParseVouchers, DropsVouchersWithoutDateOrGuid) {
    // Of six vouchers, four go: one has a dashed date, one no GUID, one an empty GUID and one no
    // date. The last is kept although its date has blanks around it, so the date is trimmed before
    // it must match the eight-digit form.
    const QByteArray reply =
        collectionReply(voucher(header("v-dashed", "2024-04-01")) + voucher(header(nullptr, "20240401")) +
                        voucher(header("", "20240401")) + voucher(header("v-undated", nullptr)) +
                        voucher(header("v-kept", "20240401") + "     <ISOPTIONAL>YES</ISOPTIONAL>\r\n") +
                        voucher(header("v-second", " 20240402 ")));
    const QList<TallyVoucher> vouchers = TallyXml::parseVouchers(reply);
    ASSERT_EQ(vouchers.size(), 2);
    EXPECT_EQ(vouchers[0].guid, QStringLiteral("v-kept"));
    EXPECT_TRUE(vouchers[0].isOptional);
    // The voucher has no ISCANCELLED element, and an absent flag reads as false.
    EXPECT_FALSE(vouchers[0].isCancelled);
    EXPECT_EQ(vouchers[1].guid, QStringLiteral("v-second"));
    EXPECT_EQ(vouchers[1].date, QDate(2024, 4, 2));
}

TEST(TallyParseVouchers, TypeFromTheElementElseTheAttribute) {
    const QByteArray reply = collectionReply(
        voucher(header("v-element", "20240401") + "     <VOUCHERTYPENAME>Payment</VOUCHERTYPENAME>\r\n") +
        voucher(header("v-empty", "20240401") + "     <VOUCHERTYPENAME></VOUCHERTYPENAME>\r\n") +
        voucher(header("v-attribute", "20240401")) + voucher(header("v-none", "20240401"), ""));
    const QList<TallyVoucher> vouchers = TallyXml::parseVouchers(reply);
    ASSERT_EQ(vouchers.size(), 4);
    EXPECT_EQ(vouchers[0].type, QStringLiteral("Payment"));
    // The element is present but empty and still wins over the VCHTYPE of "Receipt". Only a
    // missing element lets the attribute in, as in the next check.
    EXPECT_EQ(vouchers[1].type, QString());
    EXPECT_EQ(vouchers[2].type, QStringLiteral("Receipt"));
    EXPECT_EQ(vouchers[3].type, QString());
    // Missing text elements give empty strings and missing ids give 0. The voucher is kept,
    // because only the GUID and the date are required.
    EXPECT_EQ(vouchers[3].number, QString());
    EXPECT_EQ(vouchers[3].narration, QString());
    EXPECT_EQ(vouchers[3].reference, QString());
    EXPECT_EQ(vouchers[3].alterId, 0);
    EXPECT_EQ(vouchers[3].masterId, 0);
}

// The body is placed after the header inside one voucher, so each case supplies only its entries.
struct LinesCase {
    const char* label;
    QByteArray body;
    QList<VoucherLine> expected;
};

// Takes the size without Tally's sign: debit("Acme", 1180) is what an AMOUNT of -1180.00 should
// give.
VoucherLine debit(const char* ledgerName, double value) {
    return {.ledger = QString::fromUtf8(ledgerName), .debit = value, .credit = 0};
}

// The counterpart for positive amounts, so credit("GST", 180) answers to " 180.00".
VoucherLine credit(const char* ledgerName, double value) {
    return {.ledger = QString::fromUtf8(ledgerName), .debit = 0, .credit = value};
}

TEST(TallyParseVouchers, LedgerLines) {
    // The sources have an order. Lines from ALLLEDGERENTRIES are used alone if there are any;
    // otherwise LEDGERENTRIES and inventory allocations are read together, in the order they
    // stand. What counts is a usable line, not the presence of the list: an entry of "0" makes
    // none, so "Acme" is still found. "Sales" is 1500 and not 1000 because the amount is the
    // allocation's own, not the inventory entry's.
    const LinesCase cases[] = {
        {"signed amounts become debit and credit",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Purchases", "-1180") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "Supplier", "1000") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "GST", " 180.00"),
         {debit("Purchases", 1180), credit("Supplier", 1000), credit("GST", 180)}},
        {"zero, missing and unreadable amounts and empty ledgers make no line",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Zero", "0.00") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "Negative zero", "-0.00") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "No amount", nullptr) +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "Unreadable", "(-)5") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "", "100") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", nullptr, "100"),
         {}},
        {"without ALLLEDGERENTRIES, ledger entries and inventory allocations in element order",
         ledgerEntry("LEDGERENTRIES.LIST", "Acme", "-1180.00") +
             inventory("Bolt", "      <AMOUNT>1000.00</AMOUNT>\r\n", {"Sales"}, "INVENTORYENTRIES.LIST") +
             ledgerEntry("LEDGERENTRIES.LIST", "GST", "180.00"),
         {debit("Acme", 1180), credit("Sales", 1500), credit("GST", 180)}},
        {"ALLLEDGERENTRIES win over inventory allocations",
         inventory("Bolt", "      <AMOUNT>1500.00</AMOUNT>\r\n", {"Sales"}) +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "-1500.00") +
             ledgerEntry("LEDGERENTRIES.LIST", "Ignored", "-3.00"),
         {debit("Acme", 1500)}},
        {"an ALLLEDGERENTRIES list without a readable line falls back to the others",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Zero", "0") + ledgerEntry("LEDGERENTRIES.LIST", "Acme", "-5"),
         {debit("Acme", 5)}},
        {"entries nested deeper are not lines",
         "     <WRAPPER>\r\n" + ledgerEntry("ALLLEDGERENTRIES.LIST", "Nested", "5") + "     </WRAPPER>\r\n" +
             ledgerEntry("allledgerentries.list", "Lower case tag", "-7"),
         {debit("Lower case tag", 7)}},
        {"amounts with thousands separators and trailing text",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Big", "-1,23,456.78 Dr"),
         {debit("Big", 123456.78)}},
    };
    // Two rules show in the nesting case: entries must be direct children of the voucher, so the
    // one inside WRAPPER is ignored, and tag names match regardless of case, so the lower-case
    // list counts.
    for (const LinesCase& entry : cases) {
        SCOPED_TRACE(entry.label);
        const QList<TallyVoucher> vouchers =
            TallyXml::parseVouchers(collectionReply(voucher(header("v", "20240401") + entry.body)));
        ASSERT_EQ(vouchers.size(), 1);
        EXPECT_EQ(vouchers.front().lines, entry.expected);
    }
}

TEST(TallyParseVouchers, VoucherWithoutLinesTotalsZero) {
    // A voucher with only a date and a GUID is still a valid record, and its totals must be 0
    // rather than an error.
    const QList<TallyVoucher> vouchers =
        TallyXml::parseVouchers(collectionReply(voucher(header("v", "20240401"))));
    ASSERT_EQ(vouchers.size(), 1);
    EXPECT_TRUE(vouchers.front().lines.isEmpty());
    EXPECT_EQ(vouchers.front().totalDebit(), 0.0);
    EXPECT_EQ(vouchers.front().totalCredit(), 0.0);
}

// An empty expected list means the parser gave up the stock of the whole voucher, which most of
// the later cases check.
struct StockCase {
    const char* label;
    QByteArray body;
    QList<StockLine> expected;
};

StockLine stockLine(const char* item, const char* ledgerName, double quantity, const char* unit, double rate,
                    double amount) {
    // Amounts and rates are given without a sign, so an entry of -7,750.00 is expected as 7750.
    return {.item = QString::fromUtf8(item),
            .ledger = QString::fromUtf8(ledgerName),
            .quantity = quantity,
            .unit = QString::fromUtf8(unit),
            .rate = rate,
            .amount = amount};
}

TEST(TallyParseVouchers, InventoryLines) {
    // Billed and actual quantities differ on purpose: the expected 10 shows that the billed one
    // wins over the 12.
    const QByteArray bolt("      <RATE>150.00/Nos</RATE>\r\n      <AMOUNT>1500.00</AMOUNT>\r\n"
                          "      <ACTUALQTY> 12 Nos</ACTUALQTY>\r\n      <BILLEDQTY> 10 Nos</BILLEDQTY>\r\n");
    // Stock is all or nothing: one entry without an item, an amount, a quantity above zero or
    // exactly one named ledger empties the list, even after a good entry. An empty ledger name is
    // not counted, so Cloth still has one. A missing or unreadable rate is worked out as amount
    // over quantity, 1500 / 10 = 150 or 30 / 4 = 7.5. The actual quantity steps in only if
    // BILLEDQTY is absent; an empty BILLEDQTY fails the entry.
    const StockCase cases[] = {
        {"a complete entry",
         inventory("Bolt", bolt, {"Sales"}),
         {stockLine("Bolt", "Sales", 10, "Nos", 150, 1500)}},
        {"rate from amount and quantity",
         inventory("Bolt", "      <AMOUNT>-1500.00</AMOUNT>\r\n      <BILLEDQTY> 10 Nos</BILLEDQTY>\r\n",
                   {"Sales"}),
         {stockLine("Bolt", "Sales", 10, "Nos", 150, 1500)}},
        {"unreadable rate",
         inventory("Bolt",
                   "      <RATE>/Nos</RATE>\r\n      <AMOUNT>30</AMOUNT>\r\n"
                   "      <BILLEDQTY>4</BILLEDQTY>\r\n",
                   {"Sales"}),
         {stockLine("Bolt", "Sales", 4, "", 7.5, 30)}},
        {"actual quantity only when billed is missing",
         inventory("Cloth",
                   "      <AMOUNT>-7,750.00</AMOUNT>\r\n      <ACTUALQTY> 50.000 kg</ACTUALQTY>\r\n"
                   "      <RATE>155.00/kg</RATE>\r\n",
                   {"", "Purchases"}, "INVENTORYENTRIES.LIST"),
         {stockLine("Cloth", "Purchases", 50, "kg", 155, 7750)}},
        {"two entries",
         inventory("Bolt", bolt, {"Sales"}) + inventory("Nut", bolt, {"Sales"}),
         {stockLine("Bolt", "Sales", 10, "Nos", 150, 1500), stockLine("Nut", "Sales", 10, "Nos", 150, 1500)}},
        {"second entry with two ledgers empties the list",
         inventory("Bolt", bolt, {"Sales"}) + inventory("Nut", bolt, {"Sales", "Other"}),
         {}},
        {"entry without a ledger", inventory("Bolt", bolt, {}), {}},
        {"entry without an item", inventory(nullptr, bolt, {"Sales"}), {}},
        {"zero quantity",
         inventory("Bolt", "      <AMOUNT>0</AMOUNT>\r\n      <BILLEDQTY> 0 Nos</BILLEDQTY>\r\n", {"Sales"}),
         {}},
        {"negative quantity",
         inventory("Bolt", "      <AMOUNT>5</AMOUNT>\r\n      <BILLEDQTY>-2 Nos</BILLEDQTY>\r\n", {"Sales"}),
         {}},
        {"empty billed quantity does not fall back to actual",
         inventory("Bolt",
                   "      <AMOUNT>5</AMOUNT>\r\n      <BILLEDQTY></BILLEDQTY>\r\n      "
                   "<ACTUALQTY>2</ACTUALQTY>\r\n",
                   {"Sales"}),
         {}},
        {"missing amount", inventory("Bolt", "      <BILLEDQTY> 2 Nos</BILLEDQTY>\r\n", {"Sales"}), {}},
        {"incomplete first entry stops the reading",
         inventory("Bolt", "      <BILLEDQTY> 2 Nos</BILLEDQTY>\r\n", {"Sales"}) +
             inventory("Nut", bolt, {"Sales"}),
         {}},
    };
    for (const StockCase& entry : cases) {
        SCOPED_TRACE(entry.label);
        // The added Acme entry supplies an ALLLEDGERENTRIES line, so the inventory allocations do
        // not turn into ledger lines. The one expected line is then the same for all cases.
        const QList<TallyVoucher> vouchers = TallyXml::parseVouchers(collectionReply(voucher(
            header("v", "20240401") + entry.body + ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "-1"))));
        ASSERT_EQ(vouchers.size(), 1);
        EXPECT_EQ(vouchers.front().stock, entry.expected);
        // The ledger lines are read whatever becomes of the stock.
        EXPECT_EQ(vouchers.front().lines, QList<VoucherLine>{debit("Acme", 1)});
    }
}

// The bills are listed by first appearance of their name. An empty newBill means that no new bill
// is opened.
struct BillsCase {
    const char* label;
    QByteArray body;
    BillAmounts againstBills;
    const char* newBill;
};

TEST(TallyParseVouchers, BillAllocations) {
    // Amounts here follow the strict rule of decimal: "1,000.00" and "10 Dr" are skipped, " 12.50
    // " is read. A repeated name replaces rather than adds, and the sign is dropped, so -300
    // followed by -200 for INV-7 gives 200 in the first place. The type must match in case.
    // Allocations are found at any depth, even inside an inventory entry, and a "New Ref" without
    // a name is passed over, so NEW-1 is taken and NEW-2 comes too late.
    const BillsCase cases[] = {
        {"a later allocation replaces the amount and keeps the place",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "500",
                     bill("INV-7", "Agst Ref", "-300") + bill("INV-8", "Agst Ref", "50") +
                         bill("INV-7", "Agst Ref", "-200")),
         {{QStringLiteral("INV-7"), 200}, {QStringLiteral("INV-8"), 50}},
         ""},
        {"other types, empty names and unreadable amounts are passed over",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "500",
                     bill("ON-ACC", "On Account", "10") + bill("", "Agst Ref", "10") +
                         bill(nullptr, "Agst Ref", "10") + bill("COMMA", "Agst Ref", "1,000.00") +
                         bill("WORDS", "Agst Ref", "10 Dr") + bill("MISSING", "Agst Ref", nullptr) +
                         bill("CASE", "agst ref", "10") + bill("SPACED", "Agst Ref", " 12.50 ")),
         {{QStringLiteral("SPACED"), 12.5}},
         ""},
        {"bills anywhere in the voucher; the first named New Ref opens",
         bill("", "New Ref", "1") +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "500", bill("NEW-1", "New Ref", "5")) +
             inventory("Bolt",
                       "      <BILLALLOCATIONS.LIST><NAME>DEEP</NAME><BILLTYPE>Agst Ref</BILLTYPE>"
                       "<AMOUNT>7</AMOUNT></BILLALLOCATIONS.LIST>\r\n",
                       {"Sales"}) +
             ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "500", bill("NEW-2", "New Ref", "5")),
         {{QStringLiteral("DEEP"), 7}},
         "NEW-1"},
        {"past eight bills a name set again still keeps its first place",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "500",
                     bill("B1", "Agst Ref", "1") + bill("B2", "Agst Ref", "2") + bill("B3", "Agst Ref", "3") +
                         bill("B4", "Agst Ref", "4") + bill("B5", "Agst Ref", "5") +
                         bill("B6", "Agst Ref", "6") + bill("B7", "Agst Ref", "7") +
                         bill("B8", "Agst Ref", "8") + bill("B2", "Agst Ref", "20") +
                         bill("B9", "Agst Ref", "9") + bill("B10", "Agst Ref", "10") +
                         bill("B1", "Agst Ref", "-10") + bill("B10", "Agst Ref", "100")),
         {{QStringLiteral("B1"), 10},
          {QStringLiteral("B2"), 20},
          {QStringLiteral("B3"), 3},
          {QStringLiteral("B4"), 4},
          {QStringLiteral("B5"), 5},
          {QStringLiteral("B6"), 6},
          {QStringLiteral("B7"), 7},
          {QStringLiteral("B8"), 8},
          {QStringLiteral("B9"), 9},
          {QStringLiteral("B10"), 100}},
         ""},
        {"padded empty allocation lists",
         ledgerEntry("ALLLEDGERENTRIES.LIST", "Acme", "500",
                     "      <BILLALLOCATIONS.LIST>       </BILLALLOCATIONS.LIST>\r\n"),
         {},
         ""},
    };
    // The long case has thirteen allocations for ten names. B1 and B2 are set again after the list
    // has grown, so a changed lookup must still find the early entries and not append a second
    // one.
    for (const BillsCase& entry : cases) {
        SCOPED_TRACE(entry.label);
        const QList<TallyVoucher> vouchers =
            TallyXml::parseVouchers(collectionReply(voucher(header("v", "20240401") + entry.body)));
        ASSERT_EQ(vouchers.size(), 1);
        EXPECT_EQ(vouchers.front().againstBills, entry.againstBills);
        EXPECT_EQ(vouchers.front().newBill, QString::fromUtf8(entry.newBill));
    }
}

TEST(TallyRecords, VoucherLineJson) {
    const VoucherLine line = debit("Cash", 250.5);
    // Comparing the dumped text pins the key order and the number format too: a zero side is
    // written as 0.0, not left out or shortened to 0.
    EXPECT_EQ(line.toJson().dump(), R"({"ledger":"Cash","debit":250.5,"credit":0.0})");
    // Letters outside ASCII must stay as UTF-8 bytes in the output, not become escapes, while the
    // quotes inside the name are escaped.
    EXPECT_EQ(credit("R\xc3\xa9sum\xc3\xa9 \"Ltd\"", 1500).toJson().dump(),
              "{\"ledger\":\"R\xc3\xa9sum\xc3\xa9 \\\"Ltd\\\"\",\"debit\":0.0,\"credit\":1500.0}");
}

TEST(TallyRecords, TotalsAddInListOrder) {
    // This local hides the voucher helper above, so the helper cannot be called in this test.
    TallyVoucher voucher;
    voucher.lines = {debit("Cash", 1500), credit("Acme", 1000), credit("Tax", 499.5), credit("Round", 0.5)};
    EXPECT_EQ(voucher.totalDebit(), 1500.0);
    EXPECT_EQ(voucher.totalCredit(), 1500.0);
    // These values make the order of addition visible. From left to right the doubles give
    // 0.6000000000000001, whereas 0.1 + (0.2 + 0.3) gives 0.6, so a reordered sum would fail the
    // exact comparison.
    voucher.lines = {debit("A", 0.1), debit("B", 0.2), debit("C", 0.3)};
    EXPECT_EQ(voucher.totalDebit(), (0.1 + 0.2) + 0.3);
    EXPECT_EQ(voucher.totalCredit(), 0.0);
}

// Import replies

TEST(TallyImportReply, CreatedOneIsSuccessElseTheRefusal) {
    // No value means success, which needs the first CREATED to read exactly "1" after trimming:
    // "01", "2" or a 0 followed by a second CREATED are refusals, and so is ALTERED of 1. The
    // reason is the first LINEERROR, trimmed and without control characters. If that one is
    // missing or empty, the stock sentence is used, even when a second LINEERROR has text. On
    // success a LINEERROR is ignored.
    const struct {
        const char* reply;
        std::optional<QString> refusal;
    } cases[] = {
        {"<RESPONSE>\r\n <CREATED>1</CREATED>\r\n <ALTERED>0</ALTERED>\r\n</RESPONSE>", std::nullopt},
        {"<ENVELOPE><BODY><DATA><IMPORTRESULT><CREATED> 1 </CREATED><LINEERROR>ignored</LINEERROR>"
         "</IMPORTRESULT></DATA></BODY></ENVELOPE>",
         std::nullopt},
        {"<RESPONSE><CREATED>0</CREATED><LINEERROR> Ledger 'Acme' does not exist! </LINEERROR></RESPONSE>",
         QStringLiteral("Ledger 'Acme' does not exist!")},
        {"<RESPONSE>\r\n <LINEERROR/>\r\n <CREATED>0</CREATED>\r\n <EXCEPTIONS>1</EXCEPTIONS>\r\n</RESPONSE>",
         QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><CREATED>0</CREATED><ALTERED>1</ALTERED></RESPONSE>",
         QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><CREATED>2</CREATED></RESPONSE>", QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><CREATED>01</CREATED></RESPONSE>", QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><IGNORED>1</IGNORED></RESPONSE>", QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><CREATED>0</CREATED><CREATED>1</CREATED></RESPONSE>",
         QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><LINEERROR></LINEERROR><LINEERROR>second</LINEERROR></RESPONSE>",
         QStringLiteral("Tally did not accept it")},
        {"<RESPONSE><LINEERROR>Bad &amp; worse&#4;</LINEERROR></RESPONSE>", QStringLiteral("Bad & worse")},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.reply);
        // The optionals are compared as a whole, so a refusal with an empty text would not pass
        // for success.
        EXPECT_EQ(TallyXml::importRefusal(entry.reply), entry.refusal);
    }
}

} // namespace
