// What a card of the approvals screen says an entry will write, by a table of payloads of every kind: the
// facts read from the payload, its lines and its total, in the words and figures an accountant reads.

#include "ui/approvals_rules.h"
#include "ui/entry_facts.h"

#include "qt_printers.h"
#include "sample_entries.h"

#include <gtest/gtest.h>

namespace {

// Both the facts and the payload lines look names up here by account number. Number 2001 has no
// entry, and the journal case depends on that: its second line must fall back to "Account 2001".
const QMap<qint64, QString> names{{1016, QStringLiteral("HDFC Bank")},
                                  {1039, QStringLiteral("Kulkarni Textiles LLP")},
                                  {1026, QStringLiteral("Sales GST 5%")},
                                  {1018, QStringLiteral("Cotton Yarn 40s")},
                                  {1050, QStringLiteral("Rent")},
                                  {1051, QStringLiteral("Outstanding Expenses")},
                                  {1060, QStringLiteral("Sharma Suppliers")}};

// Every text of the card below its headline, origin and notes.
QStringList cardTexts(const Json& row) {
    // The row is parsed first because everything below reads the entry's payload. The order of
    // appending (facts, then lines, then total) is part of what the table checks, as the lists are
    // compared element by element.
    const StagedEntry entry = StagedEntry::fromRow(row);
    QStringList texts = entry_facts::facts(entry, names);
    texts += approvals_rules::payloadLines(entry.payload, names);
    // A total is optional: the sale yields "Total 87,402.30", while the receipt and the payment
    // carry their amount in the first fact and the journal shows none.
    if (const std::optional<QString> total = approvals_rules::totalText(entry.payload)) {
        texts.append(*total);
    }
    return texts;
}

// One row as the service would send it, with the complete list of texts expected. A text too many
// fails the case just as a missing one does.
struct Case {
    const char* name;
    Json row;
    QStringList expected;
};

TEST(EntryCards, SayWhatTheEntryWillWrite) {
    // In the payment, notes is a string that itself holds JSON, and its allocation still becomes a
    // "Bills settled" text, while the empty narration yields none. In the sale, 12.5 × 278.64 with
    // 18 % GST comes to 4,109.94, yet 4,110.00 is expected: the figure is the one sent, not one
    // worked out again. The two lines, 83,292.30 and 4,110.00, add up to the total of 87,402.30.
    // For the removal, neither the reason nor the summary may turn up among these texts.
    const Case cases[] = {
        {"a receipt made on Kovra that settles two bills",
         {{"kind", "Receipt"},
          {"direction", "to_tally"},
          {"payload", sample_entries::receiptSettlingTwoBills()}},
         {"31 Dec 2026  ·  Mehta Enterprises & Co  ·  1,42,711.80", "Received into HDFC Bank",
          "Narration: NEFT 40021", "Bills settled: SI/00121 1,00,000.00  ·  SI/00130 42,711.80"}},
        {"a payment proposed from Tally, its accounts by number and its notes as text",
         {{"kind", "Payment"},
          {"payload",
           {{"date", "2026-08-14"},
            {"number", "PY/00012"},
            {"partyId", 1060},
            {"moneyId", 1016},
            {"amount", "1250000.00"},
            {"narration", ""},
            {"notes", R"({"allocations":[{"invoiceId":7,"invoiceNumber":"PB-77","amount":1250000}]})"}}}},
         {"14 Aug 2026  ·  No. PY/00012  ·  Sharma Suppliers  ·  12,50,000.00", "Paid from HDFC Bank",
          "Bills settled: PB-77 12,50,000.00"}},
        {"a journal, one of its accounts without a name",
         {{"kind", "Journal"},
          {"payload",
           {{"date", "2026-09-30"},
            {"number", "17"},
            {"narration", "Rent for September"},
            {"lines", Json::array({{{"accountId", 1050}, {"debit", "35000.00"}},
                                   {{"accountId", 2001}, {"credit", "35000.00"}}})}}}},
         {"30 Sep 2026  ·  No. 17", "Narration: Rent for September", "Rent  ·  Dr 35,000.00",
          "Account 2001  ·  Cr 35,000.00"}},
        {"a sale of stock items",
         {{"kind", "Sales"},
          {"payload",
           {{"date", "2026-12-30"},
            {"number", "SI/00137"},
            {"partyId", 1039},
            {"branchName", "Head Office"},
            {"total", "87402.30"},
            {"narration", "Two items"},
            {"lines", Json::array({sample_entries::saleOfOneItem(1026),
                                   {{"accountId", 1018},
                                    {"amount", "4110.00"},
                                    {"description",
                                     {{"quantity", 12.5},
                                      {"uom", "Kg"},
                                      {"unitPrice", 278.64},
                                      {"gstRate", 18.0},
                                      {"total", 4110.0}}}}})}}}},
         {"30 Dec 2026  ·  No. SI/00137  ·  Kulkarni Textiles LLP", "Branch: Head Office",
          "Narration: Two items", "Sales GST 5%  ·  1 × 79,326.00  ·  GST 5 %  ·  83,292.30",
          "Cotton Yarn 40s  ·  12.5 Kg × 278.64  ·  GST 18 %  ·  4,110.00", "Total 87,402.30"}},
        {"the removal of a cancelled sale",
         {{"kind", "Sales"},
          {"action", "void"},
          {"summary", "Void Sales 12 of 2026-04-01 (Cancelled)"},
          {"payload", {{"date", "2026-04-01"}, {"number", "12"}, {"reason", "Cancelled"}}}},
         {"01 Apr 2026  ·  No. 12"}},
        {"a new customer made on Kovra",
         {{"kind", "Client"},
          {"direction", "to_tally"},
          {"payload",
           {{"name", "Kovra Walk-in Customer"}, {"phone", "080-4000 1234"}, {"email", "walkin@example.in"}}}},
         {"Kovra Walk-in Customer", "Phone 080-4000 1234  ·  E-mail walkin@example.in"}},
        {"a payload that is no JSON", {{"kind", "Receipt"}, {"payload", "{not json"}}, {}},
    };
    for (const Case& each : cases) {
        // The unreadable payload has to come through as an empty list, without an exception that
        // would end the loop. A mismatch is reported under the case's name and the remaining cases
        // still run.
        EXPECT_EQ(cardTexts(each.row), each.expected) << each.name;
    }
}

} // namespace
