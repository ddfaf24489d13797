/*
 * Checks the functions that turn a Tally voucher into a bill, from splitting it into party, goods
 * and tax to the JSON of one line and the choice of branch. The helpers build vouchers from signed
 * postings and the bill lines expected from them. Each test walks a table of cases and compares
 * the function's result with the value written in the row. No service or simulator takes part, so
 * a failure here points at the rules themselves and not at the sending.
 */
#include "qt_printers.h"

#include "common/amount.h"
#include "sync/bill_sync.h"

#include <gtest/gtest.h>

#include <QSet>

#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// GoogleTest finds PrintTo by argument-dependent lookup, which is why both printers stand outside
// the anonymous namespace. The stock fields are printed only together with an item, so a unit set
// on a line without one does not show. A -1 marks a missing quantity or rate.
void PrintTo(const BillLine& line, std::ostream* out) {
    *out << "{" << line.ledger.toStdString() << " " << line.amount << " tax " << line.tax;
    if (line.item) {
        *out << " item " << line.item->toStdString() << " " << line.quantity.value_or(-1) << " "
             << line.unit.value_or(QString()).toStdString() << " @ " << line.rate.value_or(-1);
    }
    *out << "}";
}

void PrintTo(const SplitBill& split, std::ostream* out) {
    *out << "party " << split.partyLedger.toStdString() << " " << split.partyAmount << " lines [";
    for (const BillLine& line : split.lines) {
        PrintTo(line, out);
    }
    *out << "]";
}

namespace {

// A Tally amount: below zero a debit.
struct Posting {
    const char* ledger;
    double amount;
};

// Turns signed amounts into the separate debit and credit of a voucher line: -1180 becomes a debit
// of 1180, and 1000 a credit of 1000. The type is Sales even for the purchase cases, because the
// tests pass the side to read as a Bill of its own.
TallyVoucher voucherOf(const std::vector<Posting>& postings, QList<StockLine> stock = {}) {
    TallyVoucher voucher;
    voucher.type = QStringLiteral("Sales");
    for (const Posting& posting : postings) {
        VoucherLine line{.ledger = QString::fromLatin1(posting.ledger)};
        (posting.amount < 0 ? line.debit : line.credit) = std::abs(posting.amount);
        voucher.lines.append(line);
    }
    voucher.stock = std::move(stock);
    return voucher;
}

// The returned function owns its set of names, so it stays valid after this call ends. Names must
// match exactly, letter case included.
LedgerTest oneOf(QSet<QString> names) {
    return [names = std::move(names)](const QString& ledger) { return names.contains(ledger); };
}

// Sales, Purchases, Freight, Rent and Round Off are in neither this set nor the tax set, so a case
// decides by its sign and side what becomes of them.
const LedgerTest isParty =
    oneOf({QStringLiteral("Acme Tools"), QStringLiteral("Zenith Retail"), QStringLiteral("Bharat Steel")});
const LedgerTest isTax = oneOf({QStringLiteral("CGST"), QStringLiteral("SGST")});

// The amount is derived from quantity and rate and is positive for purchases too: 6 kg at 100
// gives 600. To get an amount slightly off a ledger's, a case changes the rate.
StockLine stockLine(const char* item, const char* ledger, double quantity, const char* unit, double rate) {
    return StockLine{QString::fromLatin1(item),
                     QString::fromLatin1(ledger),
                     quantity,
                     QString::fromLatin1(unit),
                     rate,
                     quantity * rate};
}

// The stock fields keep their defaults, which is how a line taken from a ledger differs from one
// taken from stock.
BillLine plainLine(const char* ledger, double amount, double tax) {
    return BillLine{.ledger = QString::fromLatin1(ledger), .amount = amount, .tax = tax};
}

// The values are given by position, so they must follow the order in which BillLine declares its
// fields. The tax comes from the caller, as a stock line has none of its own.
BillLine itemLine(const StockLine& stock, double tax) {
    return BillLine{stock.ledger, stock.amount, tax, stock.item, stock.quantity, stock.unit, stock.rate};
}

TEST(SpreadTax, SharesFollowTheBasesInWholePaiseAndTheLastTakesTheRounding) {
    struct Case {
        const char* label;
        double tax;
        QList<double> bases;
        double goodsTotal;
        QList<double> shares;
    };
    // Every share but the last is rounded to a paisa, and the last is what remains. For 10.00 over
    // three equal bases that is 3.33, 3.33 and 10.00 - 6.66 = 3.34. For 0.01 over two, the first
    // half of 0.005 rounds up to 0.01 and leaves 0 for the last. A tax of 10.004 is first cut to
    // 10.00, hence 5.00 twice.
    const std::vector<Case> cases{
        {"one base takes it all", 180.0, {1000.0}, 1000.0, {180.0}},
        {"a third each leaves a paisa for the last", 10.0, {1.0, 1.0, 1.0}, 3.0, {3.33, 3.33, 3.34}},
        {"sixty to forty", 18.0, {600.0, 400.0}, 1000.0, {10.8, 7.2}},
        {"half a paisa rounds away from zero", 0.01, {1.0, 1.0}, 2.0, {0.01, 0.0}},
        {"no tax", 0.0, {250.0, 750.0}, 1000.0, {0.0, 0.0}},
        {"the tax itself is taken in whole paise", 10.004, {1.0, 1.0}, 2.0, {5.0, 5.0}},
        {"bases that fall short of the goods total leave the rest to the last",
         18.0,
         {599.996, 400.0},
         1000.0,
         {10.8, 7.2}},
    };
    for (const Case& item : cases) {
        const QList<double> shares = spreadTax(item.tax, item.bases, item.goodsTotal);
        ASSERT_EQ(shares.size(), item.shares.size()) << item.label;
        for (qsizetype index = 0; index < shares.size(); ++index) {
            // Shares such as 7.2 have no exact binary form, so the comparison allows the last few
            // bits to differ.
            EXPECT_DOUBLE_EQ(shares[index], item.shares[index]) << item.label << ", share " << index;
        }
        const double sum = std::accumulate(shares.begin(), shares.end(), 0.0);
        // The shares must add up to the tax in whole paise, whatever the rounding. The tax is
        // rounded first, so 10.004 is held against 10.00, and both sides are cut to two decimals
        // to hide the drift of adding doubles.
        EXPECT_EQ(amounts::twoDecimals(sum), amounts::twoDecimals(amounts::cents(item.tax))) << item.label;
    }
}

TEST(StockMatches, InventoryMustAccountForEveryGoodsLedgerWithinHalfAPaisa) {
    struct Case {
        const char* label;
        QList<StockLine> stock;
        std::vector<Posting> goods;
        Bill bill;
        bool matches;
    };
    const StockLine rod = stockLine("Steel Rod", "Sales", 6, "kg", 100);
    const StockLine bags = stockLine("Cement Bag", "Sales", 4, "Nos", 100);
    // With the rod's 600 this makes 999.99, a full paisa below the ledger's 1000, while nearBags
    // below makes 999.996, which is 0.004 off and within the half paisa allowed.
    const StockLine shortBags = stockLine("Cement Bag", "Sales", 1, "Nos", 399.99);
    const StockLine nearBags = stockLine("Cement Bag", "Sales", 1, "Nos", 399.996);
    const StockLine boughtRod = stockLine("Steel Rod", "Purchases", 5, "kg", 100);
    // The totals are compared ledger by ledger. Two goods lines of 600 and 400 on Sales add up
    // before they meet the stock, but a Freight line of 50 that no stock line names spoils the
    // match, even though Sales itself agrees. Goods are read from the credits of a sale and the
    // debits of a purchase, so the same 500 matches or not by its sign.
    const std::vector<Case> cases{
        {"no inventory", {}, {{"Sales", 1000}}, Bill::sales, false},
        {"two entries on the one ledger", {rod, bags}, {{"Sales", 1000}}, Bill::sales, true},
        {"the ledger split over two goods lines",
         {rod, bags},
         {{"Sales", 600}, {"Sales", 400}},
         Bill::sales,
         true},
        {"a paisa short", {rod, shortBags}, {{"Sales", 1000}}, Bill::sales, false},
        {"less than half a paisa off", {rod, nearBags}, {{"Sales", 1000}}, Bill::sales, true},
        {"a freight ledger besides the stock ledger",
         {rod, bags},
         {{"Sales", 1000}, {"Freight", 50}},
         Bill::sales,
         false},
        {"the stock on another ledger", {rod, bags}, {{"Sales Exempt", 1000}}, Bill::sales, false},
        {"a purchase reads the goods from the debits",
         {boughtRod},
         {{"Purchases", -500}},
         Bill::purchase,
         true},
        {"a purchase's credits are not goods", {boughtRod}, {{"Purchases", 500}}, Bill::purchase, false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(stockMatches(item.stock, voucherOf(item.goods).lines, item.bill), item.matches)
            << item.label;
    }
}

TEST(SplitBill, VouchersThatAreNotOneBillGiveNothing) {
    struct Case {
        const char* label;
        std::vector<Posting> postings;
        // Rows that leave this out are read as sales.
        Bill bill = Bill::sales;
    };
    // Most rows balance, so something other than the totals must refuse them. Round Off 0.40 and
    // Acme Tools 99.60 make up the 100.00 of Sales, yet a ledger that is no party stands among the
    // debits. Likewise 180 equals 90 + 90, but no goods line is left to carry that tax. Only the
    // first row is out of balance, by 0.01.
    const std::vector<Case> cases{
        {"debits and credits differ by a paisa", {{"Acme Tools", -1000.01}, {"Sales", 1000}}},
        {"a rounding-off debit before the customer",
         {{"Round Off", -0.4}, {"Acme Tools", -99.6}, {"Sales", 100}}},
        {"two customers", {{"Acme Tools", -500}, {"Zenith Retail", -500}, {"Sales", 1000}}},
        {"only tax on the goods side", {{"Acme Tools", -180}, {"CGST", 90}, {"SGST", 90}}},
        {"no party line", {{"Sales", 0}, {"CGST", 0}}},
        {"no lines", {}},
        {"a sale read as a purchase: its sales credit is on the party side",
         {{"Acme Tools", -1000}, {"Sales", 1000}},
         Bill::purchase},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(splitBill(voucherOf(item.postings), item.bill, isParty, isTax), std::nullopt) << item.label;
    }
}

TEST(SplitBill, PartyGoodsAndTheSpreadTax) {
    struct Case {
        const char* label;
        TallyVoucher voucher;
        Bill bill;
        SplitBill split;
    };
    const StockLine rod = stockLine("Steel Rod", "Sales", 6, "kg", 100);
    const StockLine bags = stockLine("Cement Bag", "Sales", 4, "Nos", 100);
    const StockLine shortBags = stockLine("Cement Bag", "Sales", 1, "Nos", 399.99);
    const StockLine boughtRod = stockLine("Steel Rod", "Purchases", 10, "kg", 100);
    // SplitBill is filled by position: lines, party ledger, party amount. Where stock accounts for
    // the goods, the stock lines carry the tax, 180 going 108 and 72 over 600 and 400. Otherwise
    // the ledger lines do: with Freight beside Purchases the goods are 1100 and the tax 198, so
    // 1000 takes 180 and 100 takes 18, and the party's 1298 is goods plus tax. The party line may
    // stand anywhere in the voucher.
    const std::vector<Case> cases{
        {"a sale whose tax is on two tax ledgers",
         voucherOf({{"Acme Tools", -1180}, {"Sales", 1000}, {"CGST", 90}, {"SGST", 90}}),
         Bill::sales,
         {{plainLine("Sales", 1000, 180)}, "Acme Tools", 1180}},
        {"a sale with two stock lines shares the tax 60 : 40",
         voucherOf({{"Sales", 1000}, {"Acme Tools", -1180}, {"CGST", 90}, {"SGST", 90}}, {rod, bags}),
         Bill::sales,
         {{itemLine(rod, 108), itemLine(bags, 72)}, "Acme Tools", 1180}},
        {"stock a paisa short of the ledger is left out",
         voucherOf({{"Acme Tools", -1000}, {"Sales", 1000}}, {rod, shortBags}),
         Bill::sales,
         {{plainLine("Sales", 1000, 0)}, "Acme Tools", 1000}},
        {"lines of no amount are passed over",
         voucherOf({{"Acme Tools", -100}, {"Rent", 0}, {"Sales", 100}}),
         Bill::sales,
         {{plainLine("Sales", 100, 0)}, "Acme Tools", 100}},
        {"a purchase: the supplier's credit, the goods' debits",
         voucherOf(
             {{"Bharat Steel", 1298}, {"CGST", -99}, {"SGST", -99}, {"Purchases", -1000}, {"Freight", -100}},
             {boughtRod}),
         Bill::purchase,
         {{plainLine("Purchases", 1000, 180), plainLine("Freight", 100, 18)}, "Bharat Steel", 1298}},
        {"a purchase whose stock accounts for its goods",
         voucherOf({{"Purchases", -1000}, {"Bharat Steel", 1180}, {"CGST", -90}, {"SGST", -90}}, {boughtRod}),
         Bill::purchase,
         {{itemLine(boughtRod, 180)}, "Bharat Steel", 1180}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(splitBill(item.voucher, item.bill, isParty, isTax), item.split) << item.label;
    }
}

TEST(BillNumber, ThePurchaseReferenceThenTheNewReferenceThenTheVoucherNumber) {
    struct Case {
        const char* label;
        Bill bill;
        const char* reference;
        const char* newBill;
        const char* number;
        const char* billNumber;
    };
    // Blank means empty or nothing but white space, and a blank candidate passes the choice on to
    // the next. Trimming serves that check alone: the number chosen keeps its spaces, as " INV/77
    // " shows. When all are blank the result is an empty string, not the tab of the last
    // candidate. The reference counts for a purchase only.
    const std::vector<Case> cases{
        {"a purchase takes the supplier's invoice number", Bill::purchase, "INV/77", "B-9", "12", "INV/77"},
        {"a blank reference gives way to the new reference", Bill::purchase, "  ", "B-9", "12", "B-9"},
        {"then to the voucher number", Bill::purchase, "", " ", "12", "12"},
        {"a sale ignores its reference", Bill::sales, "INV/77", "SI/5", "5", "SI/5"},
        {"a sale without a new reference", Bill::sales, "INV/77", "", "5", "5"},
        {"sent as Tally wrote it, spaces and all", Bill::purchase, " INV/77 ", "", "12", " INV/77 "},
        {"all blank", Bill::purchase, " ", "", "\t", ""},
    };
    for (const Case& item : cases) {
        TallyVoucher voucher;
        voucher.reference = QString::fromLatin1(item.reference);
        voucher.newBill = QString::fromLatin1(item.newBill);
        voucher.number = QString::fromLatin1(item.number);
        EXPECT_EQ(billNumber(voucher, item.bill), QString::fromLatin1(item.billNumber)) << item.label;
    }
}

TEST(GstRate, TheTaxAsAPercentageOfTheNetAmountToTwoDecimals) {
    struct Case {
        double tax;
        double amount;
        double rate;
    };
    // The rate is tax / amount * 100, rounded: 2 on 3 is 66.666..., so 66.67. An amount of 0 gives
    // 0 instead of a division by zero, and a negative tax keeps its sign, -0.01 on 1 being -1.
    const std::vector<Case> cases{
        {180, 1000, 18}, {3.33, 100, 3.33}, {1, 3, 33.33},  {2, 3, 66.67},
        {0, 500, 0},     {0.5, 0, 0},       {-0.01, 1, -1},
    };
    for (const Case& item : cases) {
        EXPECT_DOUBLE_EQ(gstRate(item.tax, item.amount), item.rate) << item.tax << " on " << item.amount;
    }
}

TEST(BillLineJson, AmountWithTaxAndTheDetailOrNull) {
    struct Case {
        const char* label;
        BillLine line;
        Bill bill;
        const char* json;
    };
    // 2.5 kg at 80 gives a net amount of 200.
    const BillLine rod = itemLine(stockLine("Steel Rod", "Purchases", 2.5, "kg", 80), 0);
    BillLine unitless = plainLine("Sales", 100, 5);
    // This sets the unit to an empty string, which is not the same as leaving it unset. Both must
    // come out as null in the JSON.
    unitless.unit = QString();
    // The amount is text with two decimals, while the figures in the detail are JSON numbers. A
    // sales line has a detail even without tax; a purchase line with neither item nor tax has null
    // instead. Without stock fields the detail falls back to a quantity of 1 at the net amount, so
    // quantity times unit price still gives that amount.
    const std::vector<Case> cases{
        {"a plain sales line has a detail of one unit at its net amount", plainLine("Sales", 1000, 180),
         Bill::sales,
         R"({"accountId":7,"amount":"1180.00","description":{"quantity":1.0,"uom":null,"unitPrice":1000.0,)"
         R"("gstRate":18.0,"total":1180.0}})"},
        {"a sales line without tax still has one", plainLine("Sales", 250.5, 0), Bill::sales,
         R"({"accountId":7,"amount":"250.50","description":{"quantity":1.0,"uom":null,"unitPrice":250.5,)"
         R"("gstRate":0.0,"total":250.5}})"},
        {"a purchase line without item or tax has none", plainLine("Purchases", 500, 0), Bill::purchase,
         R"({"accountId":7,"amount":"500.00","description":null})"},
        {"a purchase line with tax has one", plainLine("Freight", 100, 18), Bill::purchase,
         R"({"accountId":7,"amount":"118.00","description":{"quantity":1.0,"uom":null,"unitPrice":100.0,)"
         R"("gstRate":18.0,"total":118.0}})"},
        {"a purchase stock line has its quantity, unit and rate", rod, Bill::purchase,
         R"({"accountId":7,"amount":"200.00","description":{"quantity":2.5,"uom":"kg","unitPrice":80.0,)"
         R"("gstRate":0.0,"total":200.0}})"},
        {"an empty unit is null", unitless, Bill::sales,
         R"({"accountId":7,"amount":"105.00","description":{"quantity":1.0,"uom":null,"unitPrice":100.0,)"
         R"("gstRate":5.0,"total":105.0}})"},
        {"no net amount gives a rate of 0", plainLine("Sales", 0, 4.5), Bill::sales,
         R"({"accountId":7,"amount":"4.50","description":{"quantity":1.0,"uom":null,"unitPrice":0.0,)"
         R"("gstRate":0.0,"total":4.5}})"},
    };
    for (const Case& item : cases) {
        // The caller rounds net plus tax to whole paise and hands the sum in, as 1000 + 180 =
        // 1180.
        const double sent = amounts::cents(item.line.amount + item.line.tax);
        // The dumped text is compared, so the order of the keys and the form of numbers such as
        // 1.0 count too.
        EXPECT_EQ(billLineJson(7, item.line, sent, item.bill).dump(), item.json) << item.label;
    }
}

TEST(BillBranch, TheOnlyBranchOrTheChosenOneOfSeveral) {
    const Branch pune{Json(12), QStringLiteral("Pune")};
    const Branch nashik{Json(13), QStringLiteral("Nashik")};
    const Branch mumbai{Json("MUM"), QStringLiteral("Mumbai")};
    // Shares its id with Pune and differs in name, so a case can tell which of the two was taken.
    const Branch secondPune{Json(12), QStringLiteral("Pune Camp")};
    struct Case {
        const char* label;
        QList<Branch> branches;
        std::optional<QString> chosen;
        std::optional<Branch> branch;
    };
    // A single branch is taken whatever was chosen, even an id it does not have. With several, the
    // choice is compared with the id as text, so "13" finds the number 13 and "MUM" the string. No
    // choice, or one that matches nothing, gives no branch; there is no falling back to the first.
    // Where two share the id, the earlier in the list wins.
    const std::vector<Case> cases{
        {"no branches", {}, QStringLiteral("12"), std::nullopt},
        {"the only branch, none chosen", {pune}, std::nullopt, pune},
        {"the only branch, another chosen", {pune}, QStringLiteral("13"), pune},
        {"an integer id chosen by its text", {pune, nashik, mumbai}, QStringLiteral("13"), nashik},
        {"a code chosen", {pune, nashik, mumbai}, QStringLiteral("MUM"), mumbai},
        {"several, none chosen", {pune, nashik, mumbai}, std::nullopt, std::nullopt},
        {"several, the chosen one gone", {pune, nashik, mumbai}, QStringLiteral("99"), std::nullopt},
        {"the first of two with the chosen id", {nashik, pune, secondPune}, QStringLiteral("12"), pune},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(billBranch(item.branches, item.chosen), item.branch) << item.label;
    }
}

} // namespace
