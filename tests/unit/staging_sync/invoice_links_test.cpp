/*
 * Checks how the bill names and amounts of a Tally receipt or payment become invoice allocations,
 * and tests plain and tagEnd on their own. Small builders make invoice rows and party entries in
 * the shapes the cases need, such as ids as text, descriptions as objects or text, and missing
 * keys. Two tables of cases go through expectLinks, which calls linkInvoices and compares both the
 * serialized allocations and the notes. The first table has no earlier entries, so it tests
 * matching alone; the second adds them, to test what is still open.
 */
#include "sync/invoice_links.h"
#include "sync/staging_sync.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

namespace {

// Stands for a client or a vendor alike: the key it is written under, clientId or vendorId, tells
// which.
constexpr qint64 party = 7;
// Every expected note starts with this text, spelled out again in noBill and in the "already paid"
// case, so they must change together.
const QString label = QStringLiteral("Receipt 12");
// The tag end of the voucher being linked, "abc-12-34".
const QString ownTag = QStringLiteral("12-34]");

// An invoice description as the service writes it, with the party under clientId or vendorId.
Json description(Json journalType, const char* partyKey, Json partyId, Json invoiceNo) {
    Json made = Json::object();
    // A null type leaves the key out, while an empty string is written as it is. The matching
    // cases need both forms, and both are expected to pass as a sale.
    if (!journalType.is_null()) {
        made["journalType"] = std::move(journalType);
    }
    made[partyKey] = std::move(partyId);
    made["invoiceNo"] = std::move(invoiceNo);
    return made;
}

Json sale(const char* invoiceNo) {
    return description("SalesInvoice", "clientId", party, invoiceNo);
}

// The parameters are Json rather than numbers and strings so that a case can give an id as 1001 or
// "1001", an amount as 1000 or "1000.00", and a description as an object or as text.
Json row(Json id, Json number, Json debit, Json credit, Json jeDescription) {
    return Json{{"journal_entry_id", std::move(id)},
                {"journal_entry_number", std::move(number)},
                {"debit_amount", std::move(debit)},
                {"credit_amount", std::move(credit)},
                {"je_description", std::move(jeDescription)}};
}

// An invoice of two rows, the party's debit and the income's credit, its description written as text.
QList<Json> invoice(qint64 id, const char* number, double total, const Json& jeDescription) {
    // Both rows carry the same id and description and are expected to count as one invoice: a
    // total of 1000 must come out as 1000, not as 2000.
    return {row(id, number, total, 0, jeDescription.dump()), row(id, number, 0, total, jeDescription.dump())};
}

Json allocations(std::initializer_list<std::pair<Json, Json>> pairs) {
    // Starts as an array so that no pairs give [] and not null.
    Json list = Json::array();
    for (const auto& [invoiceId, amount] : pairs) {
        list.push_back({{"invoiceId", invoiceId}, {"amount", amount}});
    }
    return list;
}

// A party entry whose json_notes is the text of {"allocations": [...]}.
Json entry(Json lineId, const Json& allocated, const char* text = "Receipt from Acme") {
    // The line id is Json because one case lists the same line as 41 and as "41". The notes are
    // always text here; cases that need them as an object, or under another key, build the entry
    // by hand.
    return Json{{"journal_entry_line_id", std::move(lineId)},
                {"description", text},
                {"json_notes", Json{{"allocations", allocated}}.dump()}};
}

// Keeps the order of the lists, which decides the result where two invoices have the same number:
// the first is expected to win.
QList<Json> joined(std::initializer_list<QList<Json>> lists) {
    QList<Json> all;
    for (const QList<Json>& list : lists) {
        all.append(list);
    }
    return all;
}

// One call of linkInvoices with all it should give back. Cases that leave out the last two fields
// expect no note at all and run as a receipt.
struct LinkCase {
    const char* name;
    // Bill names as Tally writes them, each with the amount asked for; the allocations are
    // expected in this order.
    BillAmounts bills;
    // Earlier entries of the party, whose allocations use up part of an invoice.
    QList<Json> entries;
    QList<Json> invoices;
    std::string expected; // the allocations as they go on the wire
    QStringList notes{};
    // Decides which side is searched: sales under clientId for a receipt, purchases under vendorId
    // for a payment.
    Screen screen = Screen::receipt;
};

// Shared by the cases that find INV-1 with its whole 1000 open and ask for 500, which leaves 1000
// - 500 = 500.
const std::string invoice1001of500 =
    R"([{"invoiceId":1001,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":500.0,"balance":500.0}])";

// Expects the bill name as Tally gave it, not its plain form, so a blank name shows as blank. Both
// arguments are filled in one call, so a name containing %2 would not be replaced a second time.
QString noBill(const char* name, const char* partyWord = "client") {
    return QStringLiteral("Receipt 12: Kovra has no bill \"%1\" for this %2; kept on account")
        .arg(QString::fromUtf8(name), QString::fromLatin1(partyWord));
}

// Matching ignores case and spaces: "INV 001" finds "inv001", and the answer carries the invoice's
// own spelling. The entry number is a second way in: "je / 5" finds JE/5 although the description
// says X-9, and the answer then carries JE/5.
std::vector<LinkCase> matchingCases() {
    // A number alone is not enough. The party must be 7, as a number or as text, under the key of
    // the right side, and a journal type, where there is one, must be of the right kind. A blank
    // bill name matches nothing, not even an invoice without a number. In the payment case two
    // invoices are called PB-1; the sale is passed over and the purchase of 900 gives 300 with 600
    // left.
    return {
        {"the invoice number in plain form",
         {{"INV 001", 500}},
         {},
         invoice(1001, "JE/1", 1000, sale("inv001")),
         R"([{"invoiceId":1001,"invoiceNumber":"inv001","invoiceTotal":1000.0,"amount":500.0,"balance":500.0}])"},
        {"the entry number when the invoice number differs",
         {{"je / 5", 200}},
         {},
         invoice(1002, "JE/5", 1000, sale("X-9")),
         R"([{"invoiceId":1002,"invoiceNumber":"JE/5","invoiceTotal":1000.0,"amount":200.0,"balance":800.0}])"},
        {"another party's invoice",
         {{"INV-1", 500}},
         {},
         invoice(1001, "INV-1", 1000, description("SalesInvoice", "clientId", 8, "INV-1")),
         "[]",
         {noBill("INV-1")}},
        {"an invoice of another journal type",
         {{"INV-1", 500}},
         {},
         invoice(1001, "INV-1", 1000, description("Purchase", "clientId", party, "INV-1")),
         "[]",
         {noBill("INV-1")}},
        {"an invoice without a journal type",
         {{"INV-1", 500}},
         {},
         invoice(1001, "INV-1", 1000, description(nullptr, "clientId", party, "INV-1")),
         invoice1001of500},
        {"an invoice with an empty journal type",
         {{"INV-1", 500}},
         {},
         invoice(1001, "INV-1", 1000, description("", "clientId", party, "INV-1")),
         invoice1001of500},
        {"the party's id written as text",
         {{"INV-1", 500}},
         {},
         invoice(1001, "INV-1", 1000, description("SalesInvoice", "clientId", "7", "INV-1")),
         invoice1001of500},
        {"an invoice whose description names the party under the vendor key",
         {{"INV-1", 500}},
         {},
         invoice(1001, "INV-1", 1000, description("SalesInvoice", "vendorId", party, "INV-1")),
         "[]",
         {noBill("INV-1")}},
        {"a description held as an object",
         {{"INV-1", 500}},
         {},
         {row(1001, "INV-1", 1000, 0, sale("INV-1"))},
         invoice1001of500},
        {"a description that is not JSON",
         {{"INV-1", 500}},
         {},
         {row(1001, "INV-1", 1000, 0, "{\"clientId\": 7, \"invoiceNo\": \"INV-1\"")},
         "[]",
         {noBill("INV-1")}},
        {"the first of two invoices of that number",
         {{"INV-1", 500}},
         {},
         joined({invoice(1003, "INV-1", 1000, sale("INV-1")), invoice(1001, "INV-1", 2000, sale("INV-1"))}),
         R"([{"invoiceId":1003,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":500.0,"balance":500.0}])"},
        {"a blank bill name, even beside an invoice without a number",
         {{" ", 500}},
         {},
         {row(1001, "", 1000, 0, description("SalesInvoice", "clientId", party, nullptr))},
         "[]",
         {noBill(" ")}},
        {"rows with an id that is not an integer",
         {{"INV-9", 500}},
         {},
         {row("9x", "INV-9", 1000, 0, sale("INV-9"))},
         "[]",
         {noBill("INV-9")}},
        {"a payment's vendor invoice, not a sale of the same number",
         {{"PB-1", 300}},
         {},
         joined({invoice(1001, "PB-1", 1000, sale("PB-1")),
                 invoice(1002, "PB-1", 900, description("Purchase", "vendorId", party, "PB-1"))}),
         R"([{"invoiceId":1002,"invoiceNumber":"PB-1","invoiceTotal":900.0,"amount":300.0,"balance":600.0}])",
         {},
         Screen::payment},
        {"a payment's bill the service does not hold",
         {{"PB-404", 300}},
         {},
         invoice(1001, "PB-1", 1000, description("Purchase", "vendorId", party, "PB-1")),
         "[]",
         {noBill("PB-404", "vendor")},
         Screen::payment},
    };
}

// The open amount is the invoice total less what earlier entries allocated, and a bill gets no
// more than that. In the first case 1000 - 600 leaves 400, so the 500 asked becomes 400 with
// balance 0. With 999.996 allocated, the 0.004 left counts as paid, which gives a note and no
// allocation.
std::vector<LinkCase> openAmountCases() {
    const QList<Json> oneThousand = invoice(1001, "INV-1", 1000, sale("INV-1"));
    return {
        {"debit lines 1000, credit lines 850 and 150, 600 allocated before, 500 asked",
         {{"INV-1", 500}},
         {entry(41, allocations({{1001, 600}}))},
         {row("1001", "INV-1", "1000.00", "0.00", sale("INV-1").dump()),
          row(1001, "INV-1", "0.00", "850.00", "{}"), row(1001, "INV-1", 0, 150, "{}")},
         R"([{"invoiceId":1001,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":400.0,"balance":0.0}])"},
        {"999.996 allocated before",
         {{"INV-1", 500}},
         {entry(41, allocations({{1001, 999.996}}))},
         oneThousand,
         "[]",
         {QStringLiteral("Receipt 12: bill \"INV-1\" is already paid; kept on account")}},
        {"an entry carrying this voucher's tag end in its description",
         {{"INV-1", 500}},
         {entry(41, allocations({{1001, 600}}), "Receipt 12 [TLY:abc-12-34]")},
         oneThousand,
         invoice1001of500},
        {"an entry carrying this voucher's tag end in its notes",
         {{"INV-1", 500}},
         {Json{
             {"journal_entry_line_id", 41},
             {"description", "Receipt"},
             {"json_notes", Json{{"allocations", allocations({{1001, 600}})}, {"tag", "[TLY:abc-12-34]"}}}}},
         oneThousand,
         invoice1001of500},
        {"an entry listed twice under one line id",
         {{"INV-1", 800}},
         {entry(41, allocations({{1001, 300}})), entry("41", allocations({{1001, 300}})),
          entry(42, allocations({{1001, 100}}))},
         oneThousand,
         R"([{"invoiceId":1001,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":600.0,"balance":0.0}])"},
        {"json_notes that is not JSON",
         {{"INV-1", 500}},
         {Json{{"journal_entry_line_id", 41},
               {"description", "Receipt"},
               {"json_notes", "allocations: 1001=600"}}},
         oneThousand,
         invoice1001of500},
        {"notes read when json_notes is missing or null",
         {{"INV-1", 500}},
         {Json{{"journal_entry_line_id", 41}, {"notes", Json{{"allocations", allocations({{1001, 200}})}}}},
          Json{{"journal_entry_line_id", 42},
               {"json_notes", nullptr},
               {"notes", Json{{"allocations", allocations({{1001, 250}})}}.dump()}}},
         oneThousand,
         R"([{"invoiceId":1001,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":500.0,"balance":50.0}])"},
        {"allocations that are not a list, and elements that cannot be read",
         {{"INV-1", 1000}},
         {entry(41, Json{{"invoiceId", 1001}, {"amount", 900}}),
          entry(42, Json::array({"1001", Json{{"invoiceId", "1001"}, {"amount", "100.50"}},
                                 Json{{"invoiceId", "1001x"}, {"amount", 300}},
                                 Json{{"invoiceId", 1001}, {"amount", "lots"}}}))},
         oneThousand,
         R"([{"invoiceId":1001,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":899.5,"balance":0.0}])"},
        {"two names of one invoice, each capped by the same open amount",
         {{"INV 7", 800}, {"inv7", 700}},
         {entry(41, allocations({{1001, 100}}))},
         invoice(1001, "INV7", 1000, sale("INV7")),
         R"([{"invoiceId":1001,"invoiceNumber":"INV7","invoiceTotal":1000.0,"amount":800.0,"balance":100.0},)"
         R"({"invoiceId":1001,"invoiceNumber":"INV7","invoiceTotal":1000.0,"amount":700.0,"balance":200.0}])"},
        {"bills in Tally's order, the unknown one told and left out",
         {{"INV-2", 100}, {"INV-3", 50}, {"INV-1", 100.1}},
         {entry(41, allocations({{1001, 0.2}}))},
         joined({oneThousand, invoice(1002, "INV-2", 300, sale("INV-2"))}),
         R"([{"invoiceId":1002,"invoiceNumber":"INV-2","invoiceTotal":300.0,"amount":100.0,"balance":200.0},)"
         R"({"invoiceId":1001,"invoiceNumber":"INV-1","invoiceTotal":1000.0,"amount":100.1,"balance":899.7}])",
         {noBill("INV-3")}},
    };
}

void expectLinks(const std::vector<LinkCase>& cases) {
    for (const LinkCase& each : cases) {
        SCOPED_TRACE(each.name);
        // Declared inside the loop so that the notes of one case cannot reach the next.
        QStringList notes;
        const Json links = linkInvoices(
            each.bills, each.entries, ownTag, each.invoices,
            [&notes](const QString& line) { notes.append(line); }, label, party, each.screen);
        // Compares text, so the order of the keys and the form of the numbers count too: 500.0 is
        // not 500.
        EXPECT_EQ(links.dump(), each.expected);
        EXPECT_EQ(notes, each.notes);
    }
}

TEST(LinkInvoices, FindsTheBillAmongThePartysInvoicesOfItsKind) {
    expectLinks(matchingCases());
}

TEST(LinkInvoices, AllocatesWhatTheOtherEntriesOfThePartyLeaveOpen) {
    expectLinks(openAmountCases());
}

// Neither empty list is an error. Without bills there is nothing to tell; without invoices the
// bill is reported as unknown.
TEST(LinkInvoices, NoBillsAndNoInvoicesGiveNoAllocations) {
    // Shared by both calls, so the single note expected at the end also proves that the first call
    // gave none.
    QStringList notes;
    const StagerTap tap = [&notes](const QString& line) { notes.append(line); };
    EXPECT_EQ(linkInvoices({}, {entry(41, allocations({{1001, 1}}))}, ownTag,
                           invoice(1001, "INV-1", 10, sale("INV-1")), tap, label, party, Screen::receipt)
                  .dump(),
              "[]");
    EXPECT_EQ(linkInvoices({{"INV-1", 5}}, {}, ownTag, {}, tap, label, party, Screen::receipt).dump(), "[]");
    EXPECT_EQ(notes, QStringList{noBill("INV-1")});
}

// White space includes tabs, line breaks and the no-break space, and case folding reaches beyond
// ASCII, as Ä shows. Qt treats a null and an empty string as equal, so the last two cases do not
// tell them apart.
TEST(Plain, DropsEveryWhiteSpaceAndCase) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("INV 001"), QStringLiteral("inv001")},
        {QStringLiteral(" a\tB\n c  "), QStringLiteral("abc")},
        {QStringLiteral("SI/ 2024 /\u00a017"), QStringLiteral("si/2024/17")},
        {QStringLiteral("\u00c4 B"), QStringLiteral("\u00e4b")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(plain(given), expected) << given.toStdString();
    }
}

// A number reads as its digits, so 1001 and "1001" compare equal. Null gives an empty text rather
// than the word null.
TEST(Plain, ReadsServiceValuesThroughTheirText) {
    const std::vector<std::pair<Json, QString>> cases{
        {Json("Inv 7"), QStringLiteral("inv7")},
        {Json(1001), QStringLiteral("1001")},
        {Json(nullptr), QString()},
        {Json(), QString()},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(plain(given), expected) << given.dump();
    }
}

// Without a hyphen the whole GUID is kept. The closing bracket marks the end of the tag, so that
// "12-34]" is not found inside a longer "12-345]".
TEST(TagEnd, IsTheGuidAfterItsFirstHyphen) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("abc-12-34"), QStringLiteral("12-34]")},
        {QStringLiteral("plain"), QStringLiteral("plain]")},
        {QStringLiteral("-lead"), QStringLiteral("lead]")},
        {QStringLiteral("tail-"), QStringLiteral("]")},
        {QString(), QStringLiteral("]")},
    };
    for (const auto& [guid, expected] : cases) {
        EXPECT_EQ(tagEnd(guid), expected) << guid.toStdString();
    }
}

} // namespace
