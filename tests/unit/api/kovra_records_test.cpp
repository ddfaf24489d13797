/*
 * Checks how Tally data is turned into the JSON records that are sent to the service. Sample
 * structs go through the kovra_records builders and the dumped text is compared, so key order and
 * the choice between null, an empty string and a missing key are all fixed here. Text conversion
 * is tested by itself first, and the last test pins the fixed words used in paths, keys and
 * labels. No service or client object is involved.
 */
#include "api/catalog_kinds.h"
#include "api/kovra_api.h"
#include "api/kovra_json.h"
#include "api/kovra_records.h"

#include <gtest/gtest.h>

namespace {

// The shared sample has some members set and others absent, so that one record shows both forms.
// Address and pincode are filled in although none of the ledger records expected below contains
// them.
TallyLedger partyLedger() {
    return TallyLedger{.guid = QStringLiteral("l-1"),
                       .name = QStringLiteral("Mehta Brothers"),
                       .parent = QStringLiteral("Sundry Debtors"),
                       .openingBalance = -1500.0,
                       .gstin = QStringLiteral("27AAPFU0939F1ZV"),
                       .pan = std::nullopt,
                       .phone = QStringLiteral("98200 12345"),
                       .email = std::nullopt,
                       .address = QStringLiteral("Pune"),
                       .pincode = QStringLiteral("411001"),
                       .alterId = 812};
}

// A record's texts are UTF-8 whatever they hold: plain ASCII, Indian scripts and signs, and a broken
// surrogate from a damaged Tally text, which becomes "?".
TEST(KovraRecords, TextsAreUtf8) {
    const struct {
        QString text;
        std::string utf8;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("Cash"), "Cash"},
        {QStringLiteral("Sales @ 18% \"GST\""), "Sales @ 18% \"GST\""},
        {QStringLiteral("\u20b9 Mehta & Sons"), "\xe2\x82\xb9 Mehta & Sons"},
        {QStringLiteral("\u0915\u0948\u0936"), "\xe0\xa4\x95\xe0\xa5\x88\xe0\xa4\xb6"},
        {QString::fromUtf16(u"\U0001F600"), "\xf0\x9f\x98\x80"},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), "a?b"},
        {QString(QChar(0x7F)) + QChar(0x80), "\x7f\xc2\x80"},
    };
    // The bytes are compared, not the characters. 0x7F is the last code that fits in one byte and
    // 0x80 the first that needs two (c2 80), so that case covers the boundary. The broken "a",
    // 0xD800, "b" must come out as "a?b".
    for (const auto& item : cases) {
        EXPECT_EQ(kovra_json::jsonText(item.text).get<std::string>(), item.utf8) << item.text.toStdString();
    }
}

// The nature is not part of TallyGroup and is passed in by the caller. A group without a parent
// sends an empty string there, not null.
TEST(KovraRecords, GroupRecordHasItsFiveKeysInOrder) {
    const TallyGroup primary{
        .guid = QStringLiteral("g-1"), .name = QStringLiteral("Capital Account"), .parent = {}, .alterId = 3};
    EXPECT_EQ(kovra_records::group(primary, QStringLiteral("Liabilities")).dump(),
              R"({"guid":"g-1","name":"Capital Account","nature":"Liabilities","parent":"","alterId":3})");
    const TallyGroup child{.guid = QStringLiteral("g-2"),
                           .name = QStringLiteral("Branch Debtors"),
                           .parent = QStringLiteral("Sundry Debtors"),
                           .alterId = 4};
    EXPECT_EQ(
        kovra_records::group(child, QStringLiteral("Assets")).dump(),
        R"({"guid":"g-2","name":"Branch Debtors","nature":"Assets","parent":"Sundry Debtors","alterId":4})");
}

// The party kind alone decides the extra keys: a customer gets isClient, phone and email, a
// supplier gets phone and email only, and any other ledger gets none of them, even though the
// sample has a phone number. For parties an absent email is sent as null.
TEST(KovraRecords, LedgerRecordCarriesPartyKeysOnlyForParties) {
    const struct {
        LedgerParty party;
        const char* group;
        const char* expected;
    } cases[] = {
        {LedgerParty::customer, "Sundry Debtors",
         R"({"guid":"l-1","name":"Mehta Brothers","group":"Sundry Debtors","openingBalance":-1500.0,)"
         R"("gstin":"27AAPFU0939F1ZV","pan":null,"alterId":812,"isClient":true,"phone":"98200 12345","email":null})"},
        {LedgerParty::supplier, "Vendor",
         R"({"guid":"l-1","name":"Mehta Brothers","group":"Vendor","openingBalance":-1500.0,)"
         R"("gstin":"27AAPFU0939F1ZV","pan":null,"alterId":812,"phone":"98200 12345","email":null})"},
        {LedgerParty::none, "Indirect Expenses",
         R"({"guid":"l-1","name":"Mehta Brothers","group":"Indirect Expenses","openingBalance":-1500.0,)"
         R"("gstin":"27AAPFU0939F1ZV","pan":null,"alterId":812})"},
    };
    for (const auto& scenario : cases) {
        EXPECT_EQ(
            kovra_records::ledger(partyLedger(), QString::fromUtf8(scenario.group), scenario.party).dump(),
            scenario.expected);
    }
    TallyLedger bare = partyLedger();
    bare.openingBalance.reset();
    bare.gstin.reset();
    bare.openingBalance = 252332.5;
    // With the gstin cleared its key stays and holds null. The balance 252332.5 must be written in
    // full, without an exponent or rounding.
    EXPECT_EQ(kovra_records::ledger(bare, QStringLiteral("Cash-in-Hand"), LedgerParty::none).dump(),
              R"({"guid":"l-1","name":"Mehta Brothers","group":"Cash-in-Hand","openingBalance":252332.5,)"
              R"("gstin":null,"pan":null,"alterId":812})");
    bare.openingBalance.reset();
    // An absent opening balance reads as null, which keeps "not known" apart from a balance of
    // 0.0.
    EXPECT_EQ(
        kovra_records::ledger(bare, QStringLiteral("Cash-in-Hand"), LedgerParty::none)["openingBalance"],
        nullptr);
}

// Lines stay in the order of the voucher, and each one carries both debit and credit, with 0.0 on
// the unused side. The date is padded to 2024-03-05.
TEST(KovraRecords, VoucherRecordHasItsLinesInVoucherOrder) {
    TallyVoucher voucher;
    voucher.guid = QStringLiteral("v-1");
    voucher.alterId = 9001;
    voucher.date = QDate(2024, 3, 5);
    voucher.type = QStringLiteral("Journal");
    // A null QString is sent as an empty string, so the number key is present for a voucher
    // without a number.
    voucher.number = QString();
    voucher.narration = QStringLiteral("Being \"rent\" paid");
    voucher.lines = {VoucherLine{.ledger = QStringLiteral("Rent"), .debit = 1500.0, .credit = 0.0},
                     VoucherLine{.ledger = QStringLiteral("Cash"), .debit = 0.0, .credit = 1500.0}};
    EXPECT_EQ(kovra_records::voucher(voucher).dump(),
              R"({"guid":"v-1","alterId":9001,"date":"2024-03-05","type":"Journal","number":"",)"
              R"("narration":"Being \"rent\" paid","lines":[{"ledger":"Rent","debit":1500.0,"credit":0.0},)"
              R"({"ledger":"Cash","debit":0.0,"credit":1500.0}]})");
}

// Stock items use the TallyLedger struct as well, but the record takes only guid, name and alterId
// from it. The group is the name passed in.
TEST(KovraRecords, StockItemRecordNamesItsServiceGroup) {
    TallyLedger item;
    item.guid = QStringLiteral("i-1");
    item.name = QStringLiteral("M8 Bolt");
    item.alterId = 77;
    EXPECT_EQ(kovra_records::stockItem(item, QStringLiteral("Stock-in-Hand")).dump(),
              R"({"guid":"i-1","name":"M8 Bolt","group":"Stock-in-Hand","alterId":77})");
}

// These words end up in request paths, body keys and labels, so changing one changes what is sent.
// The path uses the singular (voucher) while the array key is plural (ledgers).
TEST(KovraKinds, CarryTheirFixedWords) {
    EXPECT_EQ(pathWord(UpsertKind::group), QStringLiteral("group"));
    EXPECT_EQ(arrayKey(UpsertKind::ledger), QStringLiteral("ledgers"));
    EXPECT_EQ(KovraApi::upsertPath(UpsertKind::voucher), QStringLiteral("/account/tally/voucher/upsert"));
    EXPECT_EQ(runStatusText(RunStatus::failed), QStringLiteral("failed"));
    EXPECT_EQ(Bill::purchase.party, QLatin1String("vendor"));
    EXPECT_EQ(Screen::receipt.label, QLatin1String("Receipt"));
    EXPECT_EQ(Screen::payment.journalType, QLatin1String("Purchase"));
    // Screens can be compared with each other, and the two must never be equal, as each has its
    // own label and journal type.
    EXPECT_FALSE(Screen::receipt == Screen::payment);
}

} // namespace
