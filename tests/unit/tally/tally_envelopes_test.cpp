/*
 * Pins the exact XML text built for Tally, so that a moved tag, a changed line break or a lost
 * escape fails a test. The first half covers export requests, where an optional alteration number
 * and optional dates become filter formulae, along with the escaping, character dropping and date
 * helpers those requests rest on. The second half covers import envelopes that create vouchers and
 * ledgers; expected vouchers are put together from small builder functions in the order head,
 * body, entries, tail. The builders paste their arguments in unescaped, so expected text has to be
 * handed to them already escaped. The tests share only constant strings and can run in any order.
 */
#include "tally/tally_client.h"
#include "tally/tally_xml.h"
#include "tally_printers.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace {

// Compared as one string, so the order of the fields and the comma and space between them count as
// much as the names. A field added to the voucher request has to be added here at the same
// position.
const QString voucherFetch = QStringLiteral(
    "Date, GUID, AlterID, MasterID, VoucherTypeName, VoucherNumber, Reference, Narration, IsCancelled, "
    "IsOptional, AllLedgerEntries.LedgerName, AllLedgerEntries.Amount, "
    "AllLedgerEntries.BillAllocations.Name, "
    "AllLedgerEntries.BillAllocations.BillType, AllLedgerEntries.BillAllocations.Amount, "
    "AllInventoryEntries.AccountingAllocations.LedgerName, AllInventoryEntries.AccountingAllocations.Amount, "
    "AllInventoryEntries.StockItemName, AllInventoryEntries.Rate, AllInventoryEntries.Amount, "
    "AllInventoryEntries.BilledQty");

// Shared by the three ledger expectations, with and without a filter, which shows that the filter
// does not change what is fetched.
const QString ledgerFetch = QStringLiteral(
    "Name, Parent, GUID, AlterID, OpeningBalance, PartyGSTIN, IncomeTaxNumber, LedgerMobile, LedgerPhone, "
    "Email, LedMailingDetails.Address, LedMailingDetails.Pincode");

// This request is a ready-made constant, since it takes no company and has nothing to fill in.
// Adjacent literals are joined by the compiler, so a tag split as "</" and "TYPE>" is whole in the
// result; only the written \n sequences are line breaks.
TEST(TallyEnvelopes, CompaniesRequest) {
    EXPECT_EQ(
        TallyClient::companiesRequest,
        QStringLiteral(
            "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</"
            "TYPE><ID>KVRCompanies</ID></HEADER>\n"
            "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT></"
            "STATICVARIABLES>\n"
            "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVRCompanies\" ISMODIFY=\"No\"><TYPE>Company</TYPE>\n"
            "<FETCH>Name, GUID, StartingFrom, BooksFrom, EndingAt</FETCH></COLLECTION></TDLMESSAGE></"
            "TDL>\n"
            "</DESC></BODY></ENVELOPE>"));
}

// Asks for the value of a function instead of a collection, so the envelope has no TDL block and,
// like the companies request, no SVCURRENTCOMPANY.
TEST(TallyEnvelopes, CurrentCompanyRequest) {
    EXPECT_EQ(TallyClient::currentCompanyRequest,
              QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
                             "Function</TYPE><ID>$$CurrentCompany</ID></HEADER>\n"
                             "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT></"
                             "STATICVARIABLES></DESC></BODY></ENVELOPE>"));
}

// Groups are fetched in full each time: the function takes only a company, and neither a FILTER
// nor a SYSTEM formula may appear.
TEST(TallyEnvelopes, GroupsRequestHasNoFilter) {
    EXPECT_EQ(
        TallyXml::groupsRequest(QStringLiteral("Acme")),
        QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
                       "Collection</TYPE><ID>KVRGroups</ID></HEADER>\n"
                       "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
                       "<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY></STATICVARIABLES>\n"
                       "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVRGroups\" ISMODIFY=\"No\"><TYPE>Group</"
                       "TYPE><FETCH>Name, Parent, GUID, AlterID</FETCH></COLLECTION></TDLMESSAGE></TDL>\n"
                       "</DESC></BODY></ENVELOPE>"));
}

// Same shape as the groups request, but with its own ID, type and shorter field list. The ID and
// the COLLECTION NAME must be the same text, because the header asks for the collection that the
// body defines.
TEST(TallyEnvelopes, StockItemsRequestHasNoFilter) {
    EXPECT_EQ(TallyXml::stockItemsRequest(QStringLiteral("Acme")),
              QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
                             "Collection</TYPE><ID>KVRStockItems</ID></HEADER>\n"
                             "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
                             "<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY></STATICVARIABLES>\n"
                             "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVRStockItems\" ISMODIFY=\"No\"><TYPE>"
                             "StockItem</TYPE><FETCH>Name, GUID, AlterID</FETCH></COLLECTION></TDLMESSAGE></"
                             "TDL>\n"
                             "</DESC></BODY></ENVELOPE>"));
}

// An alteration number of zero or less means "everything": 0 and -5 give the same envelope with no
// filter. With 42 the formula is $AlterID > 42, strictly greater, so a caller passes the highest
// number it already holds and does not get that record again.
TEST(TallyEnvelopes, LedgersRequestWithAndWithoutAlterId) {
    const QString head = QStringLiteral(
        "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</TYPE>"
        "<ID>KVRLedgers</ID></HEADER>\n"
        "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
        "<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY></STATICVARIABLES>\n"
        "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVRLedgers\" ISMODIFY=\"No\"><TYPE>Ledger</TYPE><FETCH>");
    // Starts after </COLLECTION>, because the formula has to stand between the collection and the
    // end of the message, while the FILTER that names it stands inside the collection.
    const QString tail = QStringLiteral("</TDLMESSAGE></TDL>\n</DESC></BODY></ENVELOPE>");
    EXPECT_EQ(TallyXml::ledgersRequest(QStringLiteral("Acme"), 0),
              head + ledgerFetch + QStringLiteral("</FETCH></COLLECTION>") + tail);
    EXPECT_EQ(TallyXml::ledgersRequest(QStringLiteral("Acme"), -5),
              head + ledgerFetch + QStringLiteral("</FETCH></COLLECTION>") + tail);
    // The filter name is the collection ID followed by "Altered", and it must be identical in
    // FILTER and in SYSTEM NAME for the two to be linked. The greater-than sign is written as &gt;
    // since the formula is element text.
    EXPECT_EQ(
        TallyXml::ledgersRequest(QStringLiteral("Acme"), 42),
        head + ledgerFetch +
            QStringLiteral("</FETCH><FILTER>KVRLedgersAltered</FILTER></COLLECTION>"
                           "<SYSTEM TYPE=\"Formulae\" NAME=\"KVRLedgersAltered\">$AlterID &gt; 42</SYSTEM>") +
            tail);
}

// The last day is included by comparing with the day after it: 30 April 2024 becomes $Date <
// 1-May-2024, while SVTODATE still carries 20240430. The filters and their formulae are both
// written in the order Altered, From, To. The company shows that escaping also applies here.
TEST(TallyEnvelopes, VouchersRequestCarriesTheThreeFormulaeInOrder) {
    EXPECT_EQ(
        TallyXml::vouchersRequest(QStringLiteral("A & B Traders"), QDate(2024, 4, 1), QDate(2024, 4, 30),
                                  120),
        QStringLiteral(
            "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
            "Collection</TYPE><ID>KVRVouchers</ID></HEADER>\n"
            "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
            "<SVCURRENTCOMPANY>A &amp; B Traders</SVCURRENTCOMPANY><SVFROMDATE>20240401</SVFROMDATE>"
            "<SVTODATE>20240430</SVTODATE></STATICVARIABLES>\n"
            "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVRVouchers\" ISMODIFY=\"No\"><TYPE>Voucher</TYPE>"
            "<FETCH>") +
            voucherFetch +
            QStringLiteral(
                "</FETCH><FILTER>KVRVouchersAltered</FILTER><FILTER>KVRVouchersFrom</FILTER>"
                "<FILTER>KVRVouchersTo</FILTER></COLLECTION>"
                "<SYSTEM TYPE=\"Formulae\" NAME=\"KVRVouchersAltered\">$AlterID &gt; 120</SYSTEM>"
                "<SYSTEM TYPE=\"Formulae\" NAME=\"KVRVouchersFrom\">$Date &gt;= "
                "$$Date:\"1-Apr-2024\"</SYSTEM>"
                "<SYSTEM TYPE=\"Formulae\" NAME=\"KVRVouchersTo\">$Date &lt; $$Date:\"1-May-2024\"</SYSTEM>"
                "</TDLMESSAGE></TDL>\n"
                "</DESC></BODY></ENVELOPE>"));
}

// Looks only at the parts that depend on the arguments, as the test above already fixes the whole
// envelope. The end date of 31 December 2024 shows the following day rolling over into 1-Jan-2025,
// and 5 March shows a day written without a leading zero in a formula but with one in SVFROMDATE.
TEST(TallyEnvelopes, VouchersRequestWithoutAlterIdHasOnlyTheDateFormulae) {
    const QString envelope =
        TallyXml::vouchersRequest(QStringLiteral("Acme"), QDate(2024, 3, 5), QDate(2024, 12, 31), 0);
    EXPECT_TRUE(envelope.contains(QStringLiteral(
        "<SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY><SVFROMDATE>20240305</SVFROMDATE><SVTODATE>20241231</"
        "SVTODATE></STATICVARIABLES>\n")));
    EXPECT_TRUE(envelope.contains(QStringLiteral(
        "</FETCH><FILTER>KVRVouchersFrom</FILTER><FILTER>KVRVouchersTo</FILTER></COLLECTION>"
        "<SYSTEM TYPE=\"Formulae\" NAME=\"KVRVouchersFrom\">$Date &gt;= $$Date:\"5-Mar-2024\"</"
        "SYSTEM><SYSTEM TYPE=\"Formulae\" NAME=\"KVRVouchersTo\">$Date &lt; "
        "$$Date:\"1-Jan-2025\"</SYSTEM></TDLMESSAGE></TDL>\n")))
        << envelope.toStdString();
    // One search covers both places where the alteration filter could be left behind, the FILTER
    // and its SYSTEM formula.
    EXPECT_FALSE(envelope.contains(QStringLiteral("Altered")));
}

// Fetch list, ID and type go in exactly as given, so callers must pass text that is already fit
// for markup; only the company is treated as free text. The arguments come in the order company,
// fetch, ID, type, and each differs here so that a mix-up would show.
TEST(TallyEnvelopes, CollectionEscapesOnlyTheCompany) {
    const QString envelope =
        TallyXml::collection(QStringLiteral("R&D \"Best\" <Co> 'x'"), QStringLiteral("Name, A&B"),
                             QStringLiteral("KVR<X>"), QStringLiteral("T&T"));
    EXPECT_EQ(envelope,
              QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
                             "Collection</TYPE><ID>KVR<X></ID></HEADER>\n"
                             "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
                             "<SVCURRENTCOMPANY>R&amp;D &quot;Best&quot; &lt;Co&gt; 'x'</SVCURRENTCOMPANY>"
                             "</STATICVARIABLES>\n"
                             "<TDL><TDLMESSAGE><COLLECTION NAME=\"KVR<X>\" ISMODIFY=\"No\"><TYPE>T&T</TYPE>"
                             "<FETCH>Name, A&B</FETCH></COLLECTION></TDLMESSAGE></TDL>\n"
                             "</DESC></BODY></ENVELOPE>"));
}

// Each date bound is independent: without a lower date there is no SVFROMDATE and no From filter.
// The day after 28 February 2024 is 29-Feb-2024, so the step has to follow the calendar through a
// leap year.
TEST(TallyEnvelopes, CollectionWithOnlyAnUpperDate) {
    const QString envelope =
        TallyXml::collection(QStringLiteral(""), QStringLiteral("F"), QStringLiteral("ID"),
                             QStringLiteral("T"), 0, std::nullopt, QDate(2024, 2, 28));
    EXPECT_EQ(
        envelope,
        QStringLiteral("<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>"
                       "Collection</TYPE><ID>ID</ID></HEADER>\n"
                       "<BODY><DESC><STATICVARIABLES><SVEXPORTFORMAT>$$SysName:XML</SVEXPORTFORMAT>"
                       "<SVCURRENTCOMPANY></SVCURRENTCOMPANY><SVTODATE>20240228</SVTODATE>"
                       "</STATICVARIABLES>\n"
                       "<TDL><TDLMESSAGE><COLLECTION NAME=\"ID\" ISMODIFY=\"No\"><TYPE>T</TYPE>"
                       "<FETCH>F</FETCH><FILTER>IDTo</FILTER></COLLECTION>"
                       "<SYSTEM TYPE=\"Formulae\" NAME=\"IDTo\">$Date &lt; $$Date:\"29-Feb-2024\"</SYSTEM>"
                       "</TDLMESSAGE></TDL>\n"
                       "</DESC></BODY></ENVELOPE>"));
}

// Escaping is not idempotent: "&amp;" becomes "&amp;amp;", so text must be escaped once and only
// once. Double quotes are replaced because the same function serves attribute values; the
// apostrophe may stay, as attributes here are delimited by double quotes.
TEST(TallyEnvelopeHelpers, Escaping) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"plain", "plain"},
        {"A & B", "A &amp; B"},
        {"&amp;", "&amp;amp;"},
        {"<tag attr=\"v\">", "&lt;tag attr=&quot;v&quot;&gt;"},
        {"it's", "it's"},
        {"\xe2\x82\xb9 100", "\xe2\x82\xb9 100"},
        {"", ""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.input);
        // Both sides are decoded as UTF-8, because one row holds a multi-byte character that has
        // to come through unchanged.
        EXPECT_EQ(TallyXml::esc(QString::fromUtf8(entry.input)), QString::fromUtf8(entry.expected));
    }
}

// Tally is sent only well-formed XML: a character XML cannot carry, even as a reference, is left out of
// every text put into an envelope, and the rest of the text stays as it was.
TEST(TallyEnvelopeHelpers, CharactersXmlCannotCarryAreLeftOut) {
    // This character lies outside the 16-bit range, so a QString holds it as two surrogates. It
    // guards against a filter that looks at single code units and would drop both halves of a
    // valid pair.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Take care when editing the hex escapes in these rows: \x takes in every hex digit that
    // follows, so a letter from A to F straight after \x01 would become part of the number. QChar
    // pieces avoid this and can also hold a lone surrogate.
    const struct {
        const char* name;
        QString text;
        QString kept;
    } cases[] = {
        {"U+0000", QStringLiteral("a") + QChar(0x0000) + QStringLiteral("b"), QStringLiteral("ab")},
        {"U+0001", QStringLiteral("Ctl\x01Name"), QStringLiteral("CtlName")},
        {"U+0007", QStringLiteral("bell\a"), QStringLiteral("bell")},
        {"U+000B", QStringLiteral("v\vtab"), QStringLiteral("vtab")},
        {"U+000C", QStringLiteral("form\ffeed"), QStringLiteral("formfeed")},
        {"U+001B", QStringLiteral("esc\x1B[0m"), QStringLiteral("esc[0m")},
        {"U+001F", QStringLiteral("unit\x1F"), QStringLiteral("unit")},
        {"U+FFFE", QStringLiteral("x") + QChar(0xFFFE), QStringLiteral("x")},
        {"U+FFFF", QStringLiteral("x") + QChar(0xFFFF), QStringLiteral("x")},
        {"lone high surrogate", QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y"),
         QStringLiteral("xy")},
        {"lone low surrogate", QChar(0xDE00) + QStringLiteral("y"), QStringLiteral("y")},
        {"kept: tab, line feed, carriage return", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
        {"kept: a surrogate pair", QStringLiteral("x") + smile, QStringLiteral("x") + smile},
        {"kept: U+007F and U+0085", QStringLiteral("\x7F") + QChar(0x85),
         QStringLiteral("\x7F") + QChar(0x85)},
    };
    // Returns the parser's message, or an empty string when the text is well formed, so that a
    // failed comparison prints the reason. The whole document has to be read, since errors only
    // come up when the parser reaches them; atEnd() also turns true on an error, which ends the
    // loop.
    const auto wellFormed = [](const QString& envelope) {
        QXmlStreamReader reader(envelope);
        while (!reader.atEnd()) {
            reader.readNext();
        }
        return reader.hasError() ? reader.errorString() : QString();
    };
    for (const auto& each : cases) {
        // Names the row in a failure message, as the text itself may be unprintable.
        SCOPED_TRACE(each.name);
        EXPECT_EQ(TallyXml::storable(each.text), each.kept);
        const BillAmounts bills{{each.text, 10}};
        // The same text is used for company, bill, cash ledger, narration and party, so one slot
        // that skips the filtering is enough to break the envelope.
        const QString voucher =
            TallyXml::createVoucherRequest(each.text, bills, QDate(2024, 4, 15), each.text, each.text,
                                           each.text, 10, QStringLiteral("Receipt"));
        EXPECT_EQ(wellFormed(voucher), QString());
        // Being well formed is not enough, since dropping the whole text would pass that check
        // too. This confirms that the remaining characters arrive, escaped, in the narration.
        EXPECT_TRUE(voucher.contains(QStringLiteral("<NARRATION>") + TallyXml::esc(each.kept) +
                                     QStringLiteral("</NARRATION>")));
        EXPECT_EQ(wellFormed(TallyXml::createLedgerRequest(each.text, each.text, each.text,
                                                           QStringLiteral("Sundry Debtors"), each.text)),
                  QString());
        // Alteration number 7 together with both dates brings in all three formulae, while the
        // ledger request below takes the path without any.
        EXPECT_EQ(wellFormed(TallyXml::vouchersRequest(each.text, QDate(2024, 4, 1), QDate(2024, 4, 30), 7)),
                  QString());
        EXPECT_EQ(wellFormed(TallyXml::ledgersRequest(each.text, 0)), QString());
    }
}

// The two formats pad differently: 9 January 987 is 09870109 in the compact form, always eight
// digits here, but 9-Jan-987 in the formula, where neither day nor year is filled up.
TEST(TallyEnvelopeHelpers, Dates) {
    const struct {
        QDate date;
        const char* ymd;
        const char* tdl;
    } cases[] = {
        {QDate(2024, 4, 1), "20240401", "$$Date:\"1-Apr-2024\""},
        {QDate(2024, 3, 5), "20240305", "$$Date:\"5-Mar-2024\""},
        {QDate(2025, 12, 31), "20251231", "$$Date:\"31-Dec-2025\""},
        {QDate(987, 1, 9), "09870109", "$$Date:\"9-Jan-987\""},
        {QDate(2024, 6, 15), "20240615", "$$Date:\"15-Jun-2024\""},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.ymd);
        EXPECT_EQ(TallyXml::ymd(entry.date), QString::fromLatin1(entry.ymd));
        EXPECT_EQ(TallyXml::tdlDate(entry.date), QString::fromLatin1(entry.tdl));
    }
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Goes through every month because the names must be these fixed English abbreviations,
    // whatever the locale of the machine. The array counts from 0 and months from 1, hence month -
    // 1.
    for (int month = 1; month <= 12; ++month) {
        EXPECT_EQ(TallyXml::tdlDate(QDate(2024, month, 10)),
                  QStringLiteral("$$Date:\"10-%1-2024\"").arg(QLatin1String(months[month - 1])));
    }
}

// Import envelopes

const QString voucherHead = QStringLiteral(
    "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
    "<REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>Acme</SVCURRENTCOMPANY>"
    "</STATICVARIABLES></REQUESTDESC>");
// Closes the VOUCHER element that voucherBody opens and leaves open for the ledger entries.
const QString voucherTail =
    QStringLiteral("</VOUCHER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");

// The date is fixed, so tests using this must pass 15 April 2024. The type is written twice, as
// the VCHTYPE attribute and as an element, and both have to match.
QString voucherBody(const QString& type, const QString& narration, const QString& party) {
    return QStringLiteral("<REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><VOUCHER VCHTYPE=\"") + type +
           QStringLiteral("\" ACTION=\"Create\"><DATE>20240415</DATE><VOUCHERTYPENAME>") + type +
           QStringLiteral("</VOUCHERTYPENAME><NARRATION>") + narration +
           QStringLiteral("</NARRATION><PARTYLEDGERNAME>") + party + QStringLiteral("</PARTYLEDGERNAME>");
}

// The flag and the signed amount are given separately and must agree: in every expected entry
// "Yes" goes with a negative amount and "No" with a positive one. Allocations belong inside the
// entry, after its own amount.
QString entry(const QString& ledger, const char* deemedPositive, const char* amount,
              const QString& allocations = QString()) {
    return QStringLiteral("<ALLLEDGERENTRIES.LIST><LEDGERNAME>") + ledger +
           QStringLiteral("</LEDGERNAME><ISDEEMEDPOSITIVE>") + QLatin1String(deemedPositive) +
           QStringLiteral("</ISDEEMEDPOSITIVE><AMOUNT>") + QLatin1String(amount) +
           QStringLiteral("</AMOUNT>") + allocations + QStringLiteral("</ALLLEDGERENTRIES.LIST>");
}

// The amount is passed with its sign, which follows the party entry it sits in: "600.00" for a
// receipt, "-600.00" for a payment.
QString against(const char* bill, const char* amount) {
    return QStringLiteral("<BILLALLOCATIONS.LIST><NAME>") + QLatin1String(bill) +
           QStringLiteral("</NAME><BILLTYPE>Agst Ref</BILLTYPE><AMOUNT>") + QLatin1String(amount) +
           QStringLiteral("</AMOUNT></BILLALLOCATIONS.LIST>");
}

// Has no NAME, because this part of the amount is not set against a particular bill.
QString onAccount(const char* amount) {
    return QStringLiteral("<BILLALLOCATIONS.LIST><BILLTYPE>On Account</BILLTYPE><AMOUNT>") +
           QLatin1String(amount) + QStringLiteral("</AMOUNT></BILLALLOCATIONS.LIST>");
}

struct VoucherCase {
    const char* label;
    BillAmounts bills;
    // Positive in every row, as the sign comes from the type. Being a binary double, 2.675 is
    // stored slightly below that value and is written as 2.67, whereas 0.125 is exact and rounds
    // away from zero to 0.13.
    double amount;
    // Matched exactly, including case: "payment" is signed like a receipt, yet is still written
    // into the envelope as given.
    const char* type;
    QString entries;
};

// The party entry comes first and the cash entry second, with opposite signs, so a voucher
// balances: 1000.00 and -1000.00. A receipt has the party positive and a payment has it negative.
TEST(TallyImportEnvelopes, VoucherSignsAndBillAllocations) {
    const QString acme = QStringLiteral("Acme");
    const QString cash = QStringLiteral("Cash");
    // What the bills leave over goes on account: 1000 - 600 - 300 gives 100.00. A leftover of
    // 0.004 gets no line, while 0.01 does. Bills of 1200 against 1000 leave a negative remainder,
    // which is not written either, and the bill keeps its full 1200.00. The remainder is taken
    // from the unrounded values: 2.675 - 0.125 gives 2.55.
    const VoucherCase cases[] = {
        {"receipt without bills",
         {},
         1000,
         "Receipt",
         entry(acme, "No", "1000.00") + entry(cash, "Yes", "-1000.00")},
        {"payment without bills",
         {},
         1000,
         "Payment",
         entry(acme, "Yes", "-1000.00") + entry(cash, "No", "1000.00")},
        {"receipt settling two bills with a remainder",
         {{QStringLiteral("INV-1"), 600}, {QStringLiteral("INV-2"), 300}},
         1000,
         "Receipt",
         entry(acme, "No", "1000.00",
               against("INV-1", "600.00") + against("INV-2", "300.00") + onAccount("100.00")) +
             entry(cash, "Yes", "-1000.00")},
        {"payment settling two bills with a remainder",
         {{QStringLiteral("INV-1"), 600}, {QStringLiteral("INV-2"), 300}},
         1000,
         "Payment",
         entry(acme, "Yes", "-1000.00",
               against("INV-1", "-600.00") + against("INV-2", "-300.00") + onAccount("-100.00")) +
             entry(cash, "No", "1000.00")},
        {"bills worth the whole amount",
         {{QStringLiteral("INV-1"), 1000}},
         1000,
         "Receipt",
         entry(acme, "No", "1000.00", against("INV-1", "1000.00")) + entry(cash, "Yes", "-1000.00")},
        {"remainder within half a cent",
         {{QStringLiteral("INV-1"), 999.996}},
         1000,
         "Receipt",
         entry(acme, "No", "1000.00", against("INV-1", "1000.00")) + entry(cash, "Yes", "-1000.00")},
        {"bills worth more than the voucher",
         {{QStringLiteral("INV-1"), 1200}},
         1000,
         "Receipt",
         entry(acme, "No", "1000.00", against("INV-1", "1200.00")) + entry(cash, "Yes", "-1000.00")},
        {"remainder just over half a cent",
         {{QStringLiteral("INV-1"), 999.99}},
         1000,
         "Receipt",
         entry(acme, "No", "1000.00", against("INV-1", "999.99") + onAccount("0.01")) +
             entry(cash, "Yes", "-1000.00")},
        {"amounts rounded half away from zero",
         {{QStringLiteral("INV-1"), 0.125}},
         2.675,
         "Payment",
         entry(acme, "Yes", "-2.67", against("INV-1", "-0.13") + onAccount("-2.55")) +
             entry(cash, "No", "2.67")},
        {"any type but Payment is signed as a receipt",
         {},
         50.5,
         "payment",
         entry(acme, "No", "50.50") + entry(cash, "Yes", "-50.50")},
    };
    for (const VoucherCase& test : cases) {
        SCOPED_TRACE(test.label);
        const QString type = QString::fromLatin1(test.type);
        // Acme is both the company and the party here, so this comparison cannot tell those two
        // arguments apart; the escaping test below uses different texts for them.
        EXPECT_EQ(TallyXml::createVoucherRequest(acme, test.bills, QDate(2024, 4, 15), cash,
                                                 QStringLiteral("Paid"), acme, test.amount, type),
                  voucherHead + voucherBody(type, QStringLiteral("Paid"), acme) + test.entries + voucherTail);
    }
}

TEST(TallyImportEnvelopes, VoucherEscapesEveryText) {
    const BillAmounts bills{{QStringLiteral("INV<1>&\"2\""), 10}};
    // Each text is different and holds characters that need escaping, which shows both that every
    // slot is escaped and that each value lands in its own element. The type needs it as well,
    // since it also ends up in an attribute.
    const QString envelope = TallyXml::createVoucherRequest(
        QStringLiteral("A & B"), bills, QDate(2024, 4, 15), QStringLiteral("Bank \"HDFC\""),
        QStringLiteral("For <goods> & \"services\""), QStringLiteral("Tom & Jerry's"), 10,
        QStringLiteral("Receipt <R&D>"));
    const QString type = QStringLiteral("Receipt &lt;R&amp;D&gt;");
    const QString party = QStringLiteral("Tom &amp; Jerry's");
    // The head is spelled out because voucherHead is fixed to the company Acme.
    EXPECT_EQ(envelope,
              QStringLiteral(
                  "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA>"
                  "<REQUESTDESC><REPORTNAME>Vouchers</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>A &amp; B"
                  "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC>") +
                  voucherBody(type, QStringLiteral("For &lt;goods&gt; &amp; &quot;services&quot;"), party) +
                  entry(party, "No", "10.00",
                        QStringLiteral("<BILLALLOCATIONS.LIST><NAME>INV&lt;1&gt;&amp;&quot;2&quot;</NAME>"
                                       "<BILLTYPE>Agst Ref</BILLTYPE><AMOUNT>10.00</AMOUNT>"
                                       "</BILLALLOCATIONS.LIST>")) +
                  entry(QStringLiteral("Bank &quot;HDFC&quot;"), "Yes", "-10.00") + voucherTail);
}

TEST(TallyImportEnvelopes, Ledger) {
    // The name is written twice, as an attribute and as an element, and both are escaped the same
    // way.
    const QString head = QStringLiteral(
        "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
        "<REPORTNAME>All Masters</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>A &amp; B</SVCURRENTCOMPANY>"
        "<IMPORTDUPS>@@DUPIGNORE</IMPORTDUPS></STATICVARIABLES></REQUESTDESC>"
        "<REQUESTDATA><TALLYMESSAGE xmlns:UDF=\"TallyUDF\"><LEDGER NAME=\"Tom &amp; &quot;Jerry&quot;\" "
        "ACTION=\"Create\"><NAME>Tom &amp; &quot;Jerry&quot;</NAME><PARENT>Sundry &lt;Debtors&gt;</PARENT>");
    const QString tail =
        QStringLiteral("</LEDGER></TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>");
    const QString company = QStringLiteral("A & B");
    const QString name = QStringLiteral("Tom & \"Jerry\"");
    const QString parent = QStringLiteral("Sundry <Debtors>");
    // A missing email or mobile number leaves its element out altogether instead of writing an
    // empty one.
    EXPECT_EQ(TallyXml::createLedgerRequest(company, std::nullopt, name, parent, std::nullopt), head + tail);
    // The output order is fixed as mobile, then email, although the email comes earlier among the
    // arguments.
    EXPECT_EQ(
        TallyXml::createLedgerRequest(company, QStringLiteral("a&b@example.com"), name, parent,
                                      QStringLiteral("+91 98<1>")),
        head +
            QStringLiteral("<LEDGERMOBILE>+91 98&lt;1&gt;</LEDGERMOBILE><EMAIL>a&amp;b@example.com</EMAIL>") +
            tail);
    // With only one of the two given, the other leaves no trace; this and the next check cover
    // each side alone.
    EXPECT_EQ(
        TallyXml::createLedgerRequest(company, QStringLiteral("x@example.com"), name, parent, std::nullopt),
        head + QStringLiteral("<EMAIL>x@example.com</EMAIL>") + tail);
    EXPECT_EQ(TallyXml::createLedgerRequest(company, std::nullopt, name, parent, QStringLiteral("98")),
              head + QStringLiteral("<LEDGERMOBILE>98</LEDGERMOBILE>") + tail);
}

} // namespace
