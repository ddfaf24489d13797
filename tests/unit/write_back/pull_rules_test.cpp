/*
 * Checks the rules a pull applies to single values, without any Tally behind them: how party names
 * are folded into keys, how kinds, ids, amounts, dates and bills are read from a payload, and when
 * a voucher counts as the same as an entry. Most tests run a table of inputs with expected results
 * and print the input on failure. The rules build on each other: the party keys checked first are
 * what voucher, open bill and ledger matching compare later, and the tag made from an entry's id
 * is what tells a voucher written from that entry apart from one that merely looks like it.
 */
#include "qt_printers.h"

#include "common/failures.h"
#include "sync/pull_entry.h"
#include "sync/pull_parties.h"
#include "sync/pull_vouchers.h"

#include <gtest/gtest.h>

namespace {

// Both texts are UTF-8 and are turned into QString for the comparison; `key` is the expected
// result.
struct KeyCase {
    const char* name;
    const char* key;
};

// Whole words are shortened before the punctuation goes, as "Limited-Private" shows: the hyphen
// still separates two words, giving "ltd" and "pvt", which are then joined in their original order
// as "ltdpvt". Had the hyphen gone first, "limitedprivate" would hold no whole word to shorten.
TEST(PartyKey, FoldsCaseWordsAndPunctuation) {
    const KeyCase cases[] = {
        {"ABC Private Limited", "abcpvtltd"},
        {"abc pvt. ltd.", "abcpvtltd"},
        {"A.B.C. PVT LTD", "abcpvtltd"},
        {"ABC Pvt. Ltd.", "abcpvtltd"},
        {"Limited-Private", "ltdpvt"},
        // Only whole words are shortened.
        {"Privateer Unlimited", "privateerunlimited"},
        // "_" is a word character, so neither word stands alone.
        {"private_limited", "privatelimited"},
        // Word boundaries are ASCII ones: a letter outside ASCII does not join a word.
        {"\u00C9limited", "\u00E9ltd"},
        {"M\u00FCller & S\u00F6hne", "m\u00FCllers\u00F6hne"},
        // Devanagari digits are digits; its vowel signs and virama are marks, not letters, and go.
        {"\u0936\u0930\u094D\u092E\u093E Traders \u0967\u0968", "\u0936\u0930\u092Etraders\u0967\u0968"},
        {"  Acme   Tools  ", "acmetools"},
        {"Shop 42", "shop42"},
        // Nothing but punctuation: the trimmed name itself.
        {"  ... ", "..."},
        {"", ""},
    };
    for (const KeyCase& each : cases) {
        EXPECT_EQ(PullParties::key(QString::fromUtf8(each.name)), QString::fromUtf8(each.key)) << each.name;
    }
}

// The kind is compared without regard to case or surrounding blanks, so " client " lands in the
// same group as "Client".
TEST(PartyKey, GroupsByKind) {
    EXPECT_EQ(PullParties::groupOf(QStringLiteral("Client")), QStringLiteral("Sundry Debtors"));
    EXPECT_EQ(PullParties::groupOf(QStringLiteral(" client ")), QStringLiteral("Sundry Debtors"));
    EXPECT_EQ(PullParties::groupOf(QStringLiteral("Vendor")), QStringLiteral("Sundry Creditors"));
}

// The whole word has to match once trimmed: "Clients" is no party kind, and neither is an empty
// one.
TEST(PulledKinds, PartiesInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"Client", true},   {"vendor", true},   {" CLIENT ", true},
        {"Receipt", false}, {"Clients", false}, {"", false},
    };
    for (const auto& [kind, party] : cases) {
        EXPECT_EQ(pulled::isPartyKind(QString::fromUtf8(kind)), party) << kind;
    }
}

// A spelling found in the company's list wins and is returned trimmed. Without one, the standard
// types get their usual capitals, while a type that is not known, such as "Cash Receipt", keeps
// its own spelling and loses only the blanks around it.
TEST(PulledKinds, WrittenAsTallySpellsTheType) {
    struct Case {
        const char* kind;
        // Voucher type names as the company's own vouchers spell them, possibly with blanks around
        // them.
        QStringList inTally;
        const char* written;
    };
    const Case cases[] = {
        {"receipt", {}, "Receipt"},
        {" PAYMENT ", {}, "Payment"},
        {"credit note", {}, "Credit Note"},
        // The spelling of the company's own vouchers comes first.
        {"receipt", {QStringLiteral("RECEIPT")}, "RECEIPT"},
        {"cash receipt", {QStringLiteral(" Cash Receipt ")}, "Cash Receipt"},
        {" Cash Receipt ", {}, "Cash Receipt"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(pulled::tallyKind(QString::fromUtf8(each.kind), each.inTally),
                  QString::fromUtf8(each.written))
            << each.kind;
    }
}

// An empty optional means that the id is accepted; otherwise it holds the reason for the refusal.
// ASCII letters, digits, "-" and "_" pass. The id ends up inside "[KVR:...]", where a "]" of its
// own would close the tag early, and nothing is trimmed, so a leading blank is refused too.
TEST(PulledValues, EntryIdsArePlainTokens) {
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"4711", std::nullopt},
        {"e-4711_b", std::nullopt},
        {"ABCdef123", std::nullopt},
        {"", "The entry has no id"},
        {"47\r11", "The entry's id cannot be written into Tally"},
        {"47\n11", "The entry's id cannot be written into Tally"},
        {"4711]", "The entry's id cannot be written into Tally"},
        {" 4711", "The entry's id cannot be written into Tally"},
        {"47.11", "The entry's id cannot be written into Tally"},
        {"\u0967\u0968", "The entry's id cannot be written into Tally"},
        {"a<b", "The entry's id cannot be written into Tally"},
    };
    for (const auto& [id, refusal] : cases) {
        // Both branches need the same optional type, so the accepted case is spelled out as an
        // empty optional of QString.
        const std::optional<QString> expected =
            refusal ? std::optional(QString::fromUtf8(*refusal)) : std::optional<QString>();
        EXPECT_EQ(pulled::idRefusal(QString::fromUtf8(id)), expected) << id;
    }
}

// Missing and null both read as empty text, so callers cannot tell them apart. Blanks inside a
// string value are kept, and trimming is left to whoever uses the text.
TEST(PulledValues, ReadAsText) {
    const Json payload = Json::parse(R"({"n": 1500, "f": 1500.5, "t": " x ", "null": null, "b": true})");
    const std::pair<const char*, const char*> cases[] = {
        {"n", "1500"}, {"f", "1500.5"}, {"t", " x "}, {"null", ""}, {"missing", ""}, {"b", "true"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(pulled::textAt(payload, key), QString::fromUtf8(expected)) << key;
    }
}

// Amounts are rounded to whole paise: 0.125 is 12.5 paise and becomes 0.13, while 0.001 rounds
// down to 0. Text that is not a plain number gives 0, a thousands comma included. The limit of
// 100000000000 is itself still accepted, with either sign, and one paisa above it gives 0.
TEST(PulledValues, Amounts) {
    const std::pair<const char*, double> cases[] = {
        {"1500", 1500.0},
        {"1500.00", 1500.0},
        {" 25.5 ", 25.5},
        {"0.125", 0.13},
        {"-3", -3.0},
        {"0.001", 0.0},
        {"1,500", 0.0},
        {"abc", 0.0},
        {"", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
        // A finite double can still be more paise than any book holds, or overflow on the way to paise.
        {"1e308", 0.0},
        {"-1e308", 0.0},
        {"1e300", 0.0},
        {"100000000000.01", 0.0},
        {"100000000000", 100000000000.0},
        {"-100000000000", -100000000000.0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_DOUBLE_EQ(pulled::amountOf(QString::fromUtf8(text)), expected) << text;
    }
}

// The form is strict: four, two and two digits with nothing after them, and a day that exists, so
// 29 February passes for 2024 and not for 2023.
TEST(PulledValues, Dates) {
    const std::pair<const char*, QDate> cases[] = {
        {"2024-04-01", QDate(2024, 4, 1)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2023-02-29", QDate()},
        {"01/04/2024", QDate()},
        {"2024-4-1", QDate()},
        {"2024-04-01T10:00", QDate()},
        {"2024-04-01Z", QDate()},
        {"", QDate()},
    };
    for (const auto& [text, expected] : cases) {
        // A refused date is compared as the null QDate, which keeps the table to one plain type.
        EXPECT_EQ(pulled::isoDate(QString::fromUtf8(text)).value_or(QDate()), expected) << text;
    }
}

// The tag follows the text after one blank, and the outer blanks of the joined result are dropped.
// That is why an empty narration gives the bare tag, and why the two blanks after "Cheque 12"
// survive and become three before the tag.
TEST(PulledValues, NarrationCarriesTheTag) {
    const QString tag = pulled::tagOf(QStringLiteral("4711"));
    EXPECT_EQ(tag, QStringLiteral("[KVR:4711]"));
    EXPECT_EQ(pulled::narrationWith(QStringLiteral("Cheque 12"), tag),
              QStringLiteral("Cheque 12 [KVR:4711]"));
    EXPECT_EQ(pulled::narrationWith(QString(), tag), QStringLiteral("[KVR:4711]"));
    EXPECT_EQ(pulled::narrationWith(QStringLiteral("  Cheque 12  "), tag),
              QStringLiteral("Cheque 12   [KVR:4711]"));
}

// Amounts may come as numbers or as text. Zero, unreadable amounts and items that are not objects
// are passed over. A repeated invoice keeps its first place but takes the later amount, so INV-9
// stays ahead of INV-12 with 650, not 600 or 1250.
TEST(PulledBills, TakesAllocationsAboveZeroInFirstOrder) {
    const Json payload = Json::parse(R"({"notes": {"allocations": [
        {"invoiceNumber": "INV-9", "amount": "600"},
        {"invoiceNumber": "INV-3", "amount": 0},
        {"invoiceNumber": "INV-4", "amount": "none"},
        "INV-5",
        {"invoiceNumber": "INV-12", "amount": 300.5},
        {"invoiceNumber": "INV-9", "amount": 650}]}})");
    const BillAmounts bills = pulled::billsOf(payload);
    const BillAmounts expected{{QStringLiteral("INV-9"), 650.0}, {QStringLiteral("INV-12"), 300.5}};
    EXPECT_EQ(bills.entries(), expected.entries());
}

// Absent, null or empty allocations simply mean no bills, and so does a `notes` that is plain
// text. Allocations that are present in another shape than a list throw instead, so that an entry
// with unreadable bills is not mistaken for one without any.
TEST(PulledBills, NoneWithoutAList) {
    const char* none[] = {R"({})", R"({"notes": "INV-1"})", R"({"notes": {}})",
                          R"({"notes": {"allocations": null}})", R"({"notes": {"allocations": []}})"};
    for (const char* each : none) {
        EXPECT_TRUE(pulled::billsOf(Json::parse(each)).isEmpty()) << each;
    }
    const char* broken[] = {R"({"notes": {"allocations": {"invoiceNumber": "INV-1"}}})",
                            R"({"notes": {"allocations": "INV-1"}})"};
    for (const char* each : broken) {
        EXPECT_THROW(static_cast<void>(pulled::billsOf(Json::parse(each))), FormatFailure) << each;
    }
}

// Windows include both end dates and follow on without gap or overlap. The first and last are cut
// to the range asked for: 15 April to 10 June gives three, of which only May is a full month. A
// range of one day gives one window that starts and ends on that day.
TEST(YearWindows, OneRequestPerCalendarMonth) {
    const auto april = YearVouchers::windows(QDate(2024, 4, 1), QDate(2025, 3, 31));
    ASSERT_EQ(april.size(), 12);
    EXPECT_EQ(april.front(), std::pair(QDate(2024, 4, 1), QDate(2024, 4, 30)));
    EXPECT_EQ(april[10], std::pair(QDate(2025, 2, 1), QDate(2025, 2, 28)));
    EXPECT_EQ(april.back(), std::pair(QDate(2025, 3, 1), QDate(2025, 3, 31)));

    const auto mid = YearVouchers::windows(QDate(2024, 4, 15), QDate(2024, 6, 10));
    const QList<std::pair<QDate, QDate>> expected{{QDate(2024, 4, 15), QDate(2024, 4, 30)},
                                                  {QDate(2024, 5, 1), QDate(2024, 5, 31)},
                                                  {QDate(2024, 6, 1), QDate(2024, 6, 10)}};
    EXPECT_EQ(mid, expected);
    EXPECT_EQ(YearVouchers::windows(QDate(2024, 1, 31), QDate(2024, 1, 31)),
              (QList<std::pair<QDate, QDate>>{{QDate(2024, 1, 31), QDate(2024, 1, 31)}}));
}

// Builds the voucher that the later tests alter. The party sits on the second line, on the credit
// side, and those tests reach it as `lines[1]`, so the order of the two lines matters.
TallyVoucher receipt(const QString& party, double amount) {
    TallyVoucher voucher;
    voucher.type = QStringLiteral("Receipt");
    voucher.date = QDate(2024, 5, 9);
    voucher.narration = QStringLiteral("Cheque 12 [KVR:4711]");
    voucher.lines = {VoucherLine{.ledger = QStringLiteral("Cash"), .debit = amount, .credit = 0.0},
                     VoucherLine{.ledger = party, .debit = 0.0, .credit = amount}};
    return voucher;
}

// `same` asks for type, date, party key and amount on a voucher that is not cancelled;
// `writtenFrom` asks for the entry's tag as well, so in this table it holds only where `same`
// does. Changing the party's credit alone is enough to break the match, although the Cash line
// still says 1000. The closing bracket belongs to the tag, which keeps "[KVR:47110]" from passing
// for 4711.
TEST(SameVoucher, TypeDatePartyAndAmount) {
    const VoucherEntry entry{.kind = QStringLiteral("Receipt"),
                             .date = QDate(2024, 5, 9),
                             .partyKey = QStringLiteral("abcpvtltd"),
                             .amount = 1000.0,
                             .tag = QStringLiteral("[KVR:4711]")};
    struct Case {
        const char* what;
        // Applied to a fresh voucher that matches the entry in full, so each row shows the effect
        // of its own change.
        std::function<void(TallyVoucher&)> change;
        bool same;
        bool written;
    };
    const Case cases[] = {
        {"as it is", [](TallyVoucher&) {}, true, true},
        {"type with blanks", [](TallyVoucher& v) { v.type = QStringLiteral(" Receipt "); }, true, true},
        // Tally compares type names without regard to case.
        {"type in other case", [](TallyVoucher& v) { v.type = QStringLiteral("RECEIPT"); }, true, true},
        {"other type", [](TallyVoucher& v) { v.type = QStringLiteral("Payment"); }, false, false},
        {"cancelled", [](TallyVoucher& v) { v.isCancelled = true; }, false, false},
        {"other date", [](TallyVoucher& v) { v.date = QDate(2024, 5, 10); }, false, false},
        {"party spelled otherwise",
         [](TallyVoucher& v) { v.lines[1].ledger = QStringLiteral("ABC Private Limited"); }, true, true},
        {"other party", [](TallyVoucher& v) { v.lines[1].ledger = QStringLiteral("ABD Pvt Ltd"); }, false,
         false},
        {"within half a paisa", [](TallyVoucher& v) { v.lines[1].credit = 1000.004; }, true, true},
        {"half a paisa off", [](TallyVoucher& v) { v.lines[1].credit = 1000.006; }, false, false},
        {"without the tag", [](TallyVoucher& v) { v.narration = QStringLiteral("Cheque 12"); }, true, false},
        {"another entry's tag", [](TallyVoucher& v) { v.narration = QStringLiteral("[KVR:47110]"); }, true,
         false},
    };
    // The voucher is built anew in every round; reusing one would carry the changes of earlier
    // rows into later ones.
    for (const Case& each : cases) {
        TallyVoucher voucher = receipt(QStringLiteral("ABC Pvt. Ltd."), 1000.0);
        each.change(voucher);
        EXPECT_EQ(pulled::same(voucher, entry), each.same) << each.what;
        EXPECT_EQ(pulled::writtenFrom(voucher, entry), each.written) << each.what;
    }
}

// The bill name must match exactly, case included, whereas the party is compared by its key, here
// "abcpvtltd" for "ABC Pvt. Ltd.". A cancelled voucher opens nothing.
TEST(OpenBills, NamedByAVoucherOfTheParty) {
    TallyVoucher sale = receipt(QStringLiteral("ABC Pvt. Ltd."), 1000.0);
    sale.type = QStringLiteral("Sales");
    sale.newBill = QStringLiteral("INV-9");
    const QString abc = QStringLiteral("abcpvtltd");
    EXPECT_TRUE(pulled::opens(sale, QStringLiteral("INV-9"), abc));
    EXPECT_FALSE(pulled::opens(sale, QStringLiteral("inv-9"), abc));
    EXPECT_FALSE(pulled::opens(sale, QStringLiteral("INV-9"), QStringLiteral("acmetools")));
    // With both names empty a plain comparison would succeed, so this shows that a voucher without
    // a bill does not open the unnamed one.
    sale.newBill.clear();
    EXPECT_FALSE(pulled::opens(sale, QString(), abc));
    // The name is put back first, so that the cancellation alone accounts for the last refusal.
    sale.newBill = QStringLiteral("INV-9");
    sale.isCancelled = true;
    EXPECT_FALSE(pulled::opens(sale, QStringLiteral("INV-9"), abc));
}

// A name that matches a ledger apart from case and outer blanks yields that ledger alone, which is
// how "twin-traders" picks one of three ledgers sharing the key "twintraders". "Twin  Traders",
// with two blanks, matches none of them directly and falls back to the key, returning all three in
// the order of the list. More than one candidate therefore means that the name is ambiguous, and
// an empty or unknown name has none.
TEST(LedgerNamesTest, ExactNameBeforeKey) {
    auto ledger = [](const char* name) { return TallyLedger{.guid = {}, .name = QString::fromUtf8(name)}; };
    const LedgerNames names({ledger("ABC Pvt. Ltd."), ledger("Cash"), ledger("Twin Traders"),
                             ledger("TWIN-TRADERS"), ledger("Twin Traders.")});
    const std::pair<const char*, QStringList> cases[] = {
        {"ABC Private Limited", {QStringLiteral("ABC Pvt. Ltd.")}},
        {" cash ", {QStringLiteral("Cash")}},
        {"twin-traders", {QStringLiteral("TWIN-TRADERS")}},
        {"Twin  Traders",
         {QStringLiteral("Twin Traders"), QStringLiteral("TWIN-TRADERS"), QStringLiteral("Twin Traders.")}},
        {"Bank", {}},
        {"", {}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(names.candidates(QString::fromUtf8(name)), expected) << name;
    }
}

} // namespace
