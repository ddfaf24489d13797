/*
 * Tests the company model in memory and on disk, with no server: dates, the seeded generator, the
 * holding back of vouchers and the JSON file of companies. Generated companies are walked in the
 * stored order of their vouchers, so running state such as the last date and the bills opened so
 * far can judge the next voucher. The later-work tests take vouchers out of a demo company and
 * enter them again, comparing counts, dates and AlterIDs. Whole companies are compared through
 * toJson, so a difference that the JSON leaves out would go unseen.
 */
#include "sim_fixtures.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/later_work.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

using namespace tallysim;

namespace {

// Several tests count on these figures: 150 vouchers over 4 months make 600, and 50 ledgers leave
// 31 parties. The start of the books keeps its default, which the monthly counts expect to be
// April 2026.
GeneratorOptions smallOptions(std::uint64_t seed) {
    GeneratorOptions o;
    o.seed = seed;
    o.name = "Seeded Traders";
    o.ledgers = 50;
    o.stockItems = 15;
    o.vouchersPerMonth = 150;
    o.months = 4;
    return o;
}

TEST(SimDates, RollOverAndReadTallysForms) {
    // Excess days and months carry over instead of being refused: 2024 is a leap year, so 30
    // February is one day past the 29th and becomes 1 March.
    EXPECT_EQ(Date::rolled(2024, 2, 30), (Date{2024, 3, 1}));
    EXPECT_EQ(Date::rolled(2024, 13, 1), (Date{2025, 1, 1}));
    // Day 0 is the day before the 1st. Months count back the same way: in 2026, month 0 is
    // December 2025 and month -1 is November.
    EXPECT_EQ(Date::rolled(2025, 4, 0), (Date{2025, 3, 31}));
    EXPECT_EQ(Date::rolled(2026, -1, 1), (Date{2025, 11, 1}));
    EXPECT_EQ((Date{2024, 12, 31}).plusDays(1), (Date{2025, 1, 1}));
    // Reading text is strict where rolled is lenient. The month may be short or full and in either
    // case, but a day that the month lacks gives nullopt.
    EXPECT_EQ(Date::fromTdl("5-Mar-2024"), (Date{2024, 3, 5}));
    EXPECT_EQ(Date::fromTdl("29-february-2024"), (Date{2024, 2, 29}));
    EXPECT_EQ(Date::fromTdl("30-Feb-2024"), std::nullopt);
    EXPECT_EQ(Date::fromYmd("20240229"), (Date{2024, 2, 29}));
    for (const char* bad : {"20230229", "2024-04-01", "2024041", "20241301"}) {
        EXPECT_EQ(Date::fromYmd(bad), std::nullopt) << bad;
    }
    EXPECT_EQ((Date{987, 4, 1}).ymd(), "09870401");
}

TEST(SimGenerator, MakesTheSameCompanyFromTheSameSeed) {
    const nlohmann::json first = generateCompany(smallOptions(7)).toJson();
    EXPECT_EQ(first, generateCompany(smallOptions(7)).toJson());
    // A second seed shows that the seed is used; a generator that ignored it would still pass the
    // check above.
    EXPECT_NE(first, generateCompany(smallOptions(8)).toJson());
}

// The books a generated company holds hang together the way real books do.
TEST(SimGenerator, MakesBalancedVouchersThatSettleBillsOpenedBefore) {
    const Company c = generateCompany(smallOptions(11));
    EXPECT_EQ(c.vouchers.size(), 600u);
    EXPECT_EQ(c.ledgers.size(), 50u);
    EXPECT_EQ(c.items.size(), 15u);

    std::set<std::string> guids;
    std::set<std::int64_t> masterIds;
    std::map<std::string, int> kinds;
    // The party is part of the key, so a bill of the same name opened by another party does not
    // count.
    std::map<std::pair<std::uint32_t, std::string>, bool>
        opened; // (party, bill) opened by an earlier voucher
    std::map<int, int> perMonth;
    int cancelled = 0, optional = 0, editedLater = 0, inventory = 0;
    std::int64_t previousAlter = 0;
    Date previousDate{};
    for (const Voucher& v : c.vouchers) {
        EXPECT_TRUE(guids.insert(v.guid).second);
        EXPECT_TRUE(masterIds.insert(v.masterId).second);
        // A voucher's GUID is the company's, a dash and the master id in lower-case hex padded to
        // eight digits: id 255 ends in -000000ff.
        EXPECT_EQ(
            v.guid, c.guid + [&] {
                char text[16];
                std::snprintf(text, sizeof text, "-%08llx", static_cast<unsigned long long>(v.masterId));
                return std::string(text);
            }());
        EXPECT_FALSE(v.date < previousDate) << "dated in order";
        previousDate = v.date;
        ++perMonth[v.date.year * 100 + v.date.month];
        ++kinds[v.type];
        cancelled += v.cancelled;
        optional += v.optional;
        inventory += !v.inventory.empty();
        // A voucher altered late carries a higher AlterID than those entered after it. This counts
        // the vouchers that follow such a one with lower ids, not the altered voucher itself: for
        // 41, 47, 43, 44 it counts two.
        editedLater += v.alterId < previousAlter;
        previousAlter = std::max(previousAlter, v.alterId);

        Paise sum = 0;
        for (const LedgerEntry& e : v.entries) {
            EXPECT_NE(e.amount, 0) << v.number;
            sum += e.amount;
        }
        for (const InventoryEntry& e : v.inventory) {
            EXPECT_GT(e.quantity, 0);
            // Quantities are in thousandths of a unit and rates in paise, so the product is
            // divided by 1000 and a half rounds up: 1001 at 1500 gives 1501500, plus 500 is
            // 1502000, so 1502. The sign only tells the side of the voucher and is left out here.
            EXPECT_EQ(std::llabs(e.amount), (e.quantity * e.rate + 500) / 1000) << v.number;
            sum += e.amount;
        }
        // Ledger entries and inventory lines must cancel out together; a voucher with goods need
        // not balance on its ledger entries alone.
        EXPECT_EQ(sum, 0) << v.number << " balances";
        for (const BillAllocation& b : v.bills) {
            const std::uint32_t party = v.entries[b.entry].ledger;
            if (b.type == "New Ref") {
                opened[{party, b.name}] = true;
            } else if (b.type == "Agst Ref") {
                EXPECT_TRUE(opened.contains({party, b.name})) << v.number << " settles " << b.name;
            }
        }
    }
    for (const char* kind :
         {"Sales", "Purchase", "Receipt", "Payment", "Journal", "Contra", "Credit Note", "Debit Note"}) {
        EXPECT_GT(kinds[kind], 0) << kind;
    }
    EXPECT_EQ(perMonth, (std::map<int, int>{{202604, 150}, {202605, 150}, {202606, 150}, {202607, 150}}));
    EXPECT_GT(cancelled, 0);
    EXPECT_GT(optional, 0);
    EXPECT_GT(editedLater, 0);
    EXPECT_GT(inventory, 0);
    // The set is sorted, so its last element is the highest voucher id, and the company's counter
    // must stand exactly there.
    EXPECT_EQ(c.lastMasterId, *masterIds.rbegin());
}

TEST(SimGenerator, GivesPartiesTheirContactDetails) {
    const Company c = generateCompany(smallOptions(3));
    int parties = 0, withGstin = 0, withEmail = 0, withMobile = 0, withPhoneOnly = 0;
    for (const Ledger& l : c.ledgers) {
        if (l.parent.find("Debtors") == std::string::npos &&
            l.parent.find("Creditors") == std::string::npos) {
            continue;
        }
        ++parties;
        EXPECT_FALSE(l.address.empty());
        EXPECT_EQ(l.pincode.size(), 6u);
        EXPECT_EQ(l.pan.size(), 10u);
        EXPECT_FALSE(l.state.empty());
        EXPECT_EQ(l.mailingName, l.name);
        if (!l.gstin.empty()) {
            ++withGstin;
            EXPECT_EQ(l.gstin.size(), 15u);
            // A GSTIN is a state code of two digits, the ten characters of the PAN and three more,
            // so the PAN must reappear from index 2.
            EXPECT_EQ(l.gstin.substr(2, 10), l.pan);
        }
        withEmail += !l.email.empty();
        withMobile += !l.mobile.empty();
        withPhoneOnly += l.mobile.empty() && !l.phone.empty();
    }
    EXPECT_EQ(parties, 31) << "50 ledgers less the 19 of the books themselves";
    EXPECT_GT(withGstin, 0);
    EXPECT_LT(withGstin, parties);
    EXPECT_GT(withEmail, 0);
    EXPECT_GT(withMobile, 0);
    EXPECT_GT(withPhoneOnly, 0);
}

bool isCustomer(const Ledger& l) {
    return l.parent.find("Debtors") != std::string::npos;
}

bool isSupplier(const Ledger& l) {
    return l.parent.find("Creditors") != std::string::npos;
}

// However few ledgers or vouchers are asked for, the company has a customer and a supplier for its sales
// and purchases, and its vouchers name only ledgers and items it has, each party on the right side.
TEST(SimGenerator, SmallCompaniesHaveACustomerASupplierAndVouchersOfTheirOwnLedgers) {
    struct Volume {
        int vouchersPerMonth;
        int months;
    };
    const std::array<Volume, 5> volumes{{{0, 12}, {1, 1}, {25, 0}, {25, 3}, {120, 2}}};
    const std::set<std::string> customerKinds{"Sales", "Receipt", "Credit Note"};
    const std::set<std::string> supplierKinds{"Purchase", "Payment", "Debit Note"};
    // The minimum includes one customer and one supplier, so the books' own ledgers number fewest
    // - 2.
    const int fewest = minimumLedgers();
    for (int ledgers = 0; ledgers <= 24; ++ledgers) {
        for (const Volume& volume : volumes) {
            SCOPED_TRACE(std::to_string(ledgers) + " ledgers, " + std::to_string(volume.vouchersPerMonth) +
                         " vouchers a month for " + std::to_string(volume.months) + " months");
            GeneratorOptions o;
            o.seed = 1000 + static_cast<std::uint64_t>(ledgers);
            o.ledgers = ledgers;
            o.stockItems = 4;
            o.vouchersPerMonth = volume.vouchersPerMonth;
            o.months = volume.months;
            const Company c = generateCompany(o);

            // A request below the minimum is raised to it rather than refused, so asking for 0
            // ledgers gives fewest of them.
            ASSERT_EQ(c.ledgers.size(), static_cast<std::size_t>(std::max(ledgers, fewest)));
            int customers = 0, suppliers = 0;
            for (const Ledger& l : c.ledgers) {
                customers += isCustomer(l);
                suppliers += isSupplier(l);
            }
            EXPECT_GE(customers, 1);
            EXPECT_GE(suppliers, 1);
            EXPECT_EQ(customers + suppliers, static_cast<int>(c.ledgers.size()) - (fewest - 2))
                << "the books' own ledgers and the parties make up the company";

            EXPECT_EQ(c.vouchers.size(), static_cast<std::size_t>(volume.vouchersPerMonth * volume.months));
            for (const Voucher& v : c.vouchers) {
                for (const LedgerEntry& e : v.entries) {
                    ASSERT_LT(e.ledger, c.ledgers.size()) << v.number;
                }
                for (const InventoryEntry& e : v.inventory) {
                    ASSERT_LT(e.ledger, c.ledgers.size()) << v.number;
                    ASSERT_LT(e.item, c.items.size()) << v.number;
                }
                for (const BillAllocation& b : v.bills) {
                    ASSERT_LT(b.entry, v.entries.size()) << v.number;
                }
                if (!v.party) {
                    continue;
                }
                ASSERT_LT(*v.party, c.ledgers.size()) << v.number;
                if (customerKinds.contains(v.type)) {
                    EXPECT_TRUE(isCustomer(c.ledgers[*v.party])) << v.number;
                } else if (supplierKinds.contains(v.type)) {
                    EXPECT_TRUE(isSupplier(c.ledgers[*v.party])) << v.number;
                } else {
                    // Kinds in neither set, such as Journal and Contra, must leave the party
                    // empty.
                    ADD_FAILURE() << v.number << " of type " << v.type << " names a party";
                }
            }
        }
    }
}

TEST(SimGenerator, DemoCompanyIsKovraDemoTradersFromApril2026) {
    const Company demo = demoCompany();
    EXPECT_EQ(demo.name, "Kovra Demo Traders");
    EXPECT_EQ(demo.startingFrom, (Date{2026, 4, 1}));
    EXPECT_EQ(demo.endingAt, (Date{2027, 3, 31}));
    EXPECT_EQ(demo.ledgers.size(), 40u);
    // With the first voucher on 1 April and the last in December, 360 vouchers average 40 a month.
    EXPECT_EQ(demo.vouchers.size(), 360u);
    EXPECT_EQ(demo.vouchers.front().date, (Date{2026, 4, 1}));
    EXPECT_EQ(demo.vouchers.back().date.month, 12);
    EXPECT_EQ(demo.toJson(), demoCompany().toJson());
}

TEST(SimLaterWork, HoldsBackTheLastDaysAndEntersThemAsFreshEdits) {
    tallysim::Company books = tallysim::demoCompany();
    const std::size_t everyVoucher = books.vouchers.size();
    const tallysim::Date day{2026, 12, 24};
    const tallysim::LaterWork later = tallysim::holdBackFrom(books, day);

    ASSERT_FALSE(later.entries.empty());
    EXPECT_EQ(books.vouchers.size() + later.entries.size(), everyVoucher);
    for (const tallysim::Voucher& voucher : books.vouchers) {
        EXPECT_LT(voucher.date, day);
    }
    for (const tallysim::Voucher& voucher : later.entries) {
        EXPECT_GE(voucher.date, day);
    }
    // Holding back from a day also names, by its GUID, a voucher to cancel later; that voucher
    // must still be among those kept in the books.
    ASSERT_EQ(later.cancelled.size(), 1u);
    const auto cancelled =
        std::find_if(books.vouchers.begin(), books.vouchers.end(),
                     [&](const tallysim::Voucher& v) { return v.guid == later.cancelled[0]; });
    ASSERT_NE(cancelled, books.vouchers.end());
    EXPECT_EQ(cancelled->type, "Sales");
    EXPECT_FALSE(cancelled->cancelled) << "cancelled only once the day's work is entered";

    // This is the mark a reader of changes would have reached. Entered and cancelled vouchers must
    // both get AlterIDs above it, or a request for AlterIDs greater than the mark would miss them.
    const std::int64_t before = books.lastAlterId;
    tallysim::enterLaterWork(books, later);
    EXPECT_EQ(books.vouchers.size(), everyVoucher);
    EXPECT_TRUE(cancelled->cancelled);
    EXPECT_GT(cancelled->alterId, before);
    std::set<std::string> entered;
    for (const tallysim::Voucher& voucher : later.entries) {
        entered.insert(voucher.guid);
    }
    for (const tallysim::Voucher& voucher : books.vouchers) {
        if (entered.contains(voucher.guid)) {
            EXPECT_GT(voucher.alterId, before) << voucher.number << ": a reader of changes must see it";
        }
    }
}

TEST(SimLaterWork, HoldsBackTheNewestVouchersWhateverTheirOrderInTheBooks) {
    tallysim::Company books = tallysim::demoCompany();
    // With the newest first, simply cutting the end of the list would hold back the oldest
    // vouchers, and the date check below would fail.
    std::reverse(books.vouchers.begin(), books.vouchers.end());
    const std::size_t everyVoucher = books.vouchers.size();
    // The last count asks for one more than there is: of 360 vouchers at most 360 can be held,
    // which leaves the books empty.
    for (const std::size_t count : {std::size_t{0}, std::size_t{25}, everyVoucher + 1}) {
        tallysim::Company kept = books;
        const tallysim::LaterWork later = tallysim::holdBackNewest(kept, count);
        const std::size_t held = std::min(count, everyVoucher);
        ASSERT_EQ(later.entries.size(), held) << count;
        EXPECT_EQ(kept.vouchers.size(), everyVoucher - held) << count;
        EXPECT_TRUE(later.cancelled.empty());
        for (const tallysim::Voucher& newer : later.entries) {
            for (const tallysim::Voucher& older : kept.vouchers) {
                // Equal dates are allowed because the cut may fall within one day's vouchers.
                EXPECT_LE(older.date, newer.date) << older.number << " stays, " << newer.number << " waits";
            }
        }
        tallysim::enterLaterWork(kept, later);
        EXPECT_EQ(kept.vouchers.size(), everyVoucher) << count;
    }
}

TEST(SimModel, SavesAndLoadsCompaniesWithoutLoss) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("companies.json").toStdString();
    CompanyFile file;
    file.companies = {simtest::smallCompany(), generateCompany(smallOptions(5))};
    file.open = {file.companies[1].name};
    file.active = file.companies[1].name;
    saveCompanies(path, file);
    const CompanyFile loaded = loadCompanies(path);
    ASSERT_EQ(loaded.companies.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded.companies[i].toJson(), file.companies[i].toJson());
    }
    EXPECT_EQ(loaded.open, file.open);
    EXPECT_EQ(loaded.active, file.active);
    // The lookup ignores case and must work on a company just loaded.
    EXPECT_EQ(loaded.companies[0].findLedger("cash"), file.companies[0].findLedger("Cash"));

    // A file of one company, as a person writes it, opens that company.
    const std::string single = dir.filePath("one.json").toStdString();
    {
        // The inner block closes the stream, which writes out its buffer before the file is read.
        std::ofstream out(single);
        out << file.companies[0].toJson().dump();
    }
    const CompanyFile one = loadCompanies(single);
    // A bare company object names nothing as open or active, so the loader fills in both.
    EXPECT_EQ(one.open, std::vector<std::string>{simtest::smallName});
    EXPECT_EQ(one.active, simtest::smallName);
}

} // namespace
