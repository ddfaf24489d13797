/*
 * Builds a whole set of made-up company books from a seed and a few sizes. One generator object
 * draws every random value from a single stream, first laying down groups, ledgers and stock
 * items, then posting vouchers month by month against them. Sales and purchases leave open bills
 * in two queues, which later receipts, payments and notes draw down. Amounts are whole paise, with
 * debits negative and credits positive, and ledgers are referred to by their index in the
 * company's list, so masters must exist before the first voucher is made.
 */
#include "company_generator.h"

#include <array>
#include <cstdio>
#include <deque>
#include <unordered_set>

namespace tallysim {

namespace {

// splitmix64: tiny, fast and the same on every platform, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed)
        : state(seed) {}

    // Moves the state on by a fixed step and returns a scrambled copy of it. The arithmetic is
    // meant to wrap around, which unsigned types allow. Since everything draws from this one
    // stream, adding or dropping a single draw changes the values that follow it.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // In [low, high].
    std::int64_t between(std::int64_t low, std::int64_t high) {
        // Takes the remainder by the size of the range, so between(1, 100) reduces to 0..99 and
        // adds 1. The caller must keep low <= high: with high one below low, as happens for an
        // index into an empty list, the divisor is zero.
        return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
    }
    // True for percent of the 100 equally wide outcomes: chance(0) never holds and chance(100)
    // always does. A draw is used up either way.
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& list) {
        return list[static_cast<std::size_t>(between(0, N - 1))];
    }

private:
    std::uint64_t state;
};

// One place a party can live in. The code opens the party's GSTIN and the pinPrefix supplies the
// first three digits of its pincode, so both have to agree with the state and city beside them.
struct State {
    const char* name;
    const char* code;
    const char* city;
    const char* pinPrefix;
};

// Each row is equally likely, so repeating a state makes it more common: three rows of eight put
// about 37% of the parties in the home state, which gives both kinds of GST posting plenty of
// vouchers.
const std::array<State, 8> states{{{"Karnataka", "29", "Bengaluru", "560"},
                                   {"Karnataka", "29", "Mysuru", "570"},
                                   {"Karnataka", "29", "Hubballi", "580"},
                                   {"Tamil Nadu", "33", "Chennai", "600"},
                                   {"Maharashtra", "27", "Pune", "411"},
                                   {"Kerala", "32", "Kochi", "682"},
                                   {"Telangana", "36", "Hyderabad", "500"},
                                   {"Delhi", "07", "New Delhi", "110"}}};
// Matched by text against a state's name and a ledger's state, so the spelling must be the same as
// in the table above; otherwise no party would count as local.
const char* const homeState = "Karnataka";

const std::array<const char*, 24> brands{"Sharma",   "Verma", "Iyer",    "Reddy",    "Nair",     "Patel",
                                         "Gupta",    "Menon", "Rao",     "Kulkarni", "Joshi",    "Bhat",
                                         "Shetty",   "Das",   "Pillai",  "Hegde",    "Mehta",    "Kapoor",
                                         "Srinivas", "Naidu", "Agarwal", "Chopra",   "Banerjee", "Mishra"};
const std::array<const char*, 12> trades{"Textiles",    "Traders", "Enterprises",  "Agencies",
                                         "Industries",  "Stores",  "Distributors", "Hardware",
                                         "Electricals", "Foods",   "Polymers",     "Fabrics"};
// The empty entry means no suffix, so about a quarter of the party names end with the trade.
const std::array<const char*, 4> suffixes{"Pvt Ltd", "& Co", "LLP", ""};
const std::array<const char*, 8> streets{"MG Road",       "Residency Road",  "Station Road",
                                         "Market Street", "Industrial Area", "Gandhi Nagar",
                                         "Temple Street", "Ring Road"};
const std::array<const char*, 10> materials{"Cotton", "Steel", "Copper", "Nylon",  "Teak",
                                            "Brass",  "Silk",  "Rubber", "Carbon", "Glass"};
const std::array<const char*, 10> products{"Shirt", "Bolt",  "Wire",   "Rope", "Panel",
                                           "Valve", "Saree", "Gasket", "Rod",  "Jar"};
const std::array<const char*, 4> sizes{"S", "M", "L", "XL"};
// Listing "Nos" twice gives it half of the items. Of these units only "kg" takes fractional
// quantities, as unitDecimals decides.
const std::array<const char*, 4> units{"Nos", "Nos", "kg", "Box"};
const std::array<const char*, 5> expenses{"Rent", "Salaries", "Electricity Charges", "Office Expenses",
                                          "Freight Inward"};
const std::array<int, 3> gstRates{5, 12, 18};

std::string letters(Random& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>('A' + random.between(0, 25));
    }
    return out;
}

std::string digits(Random& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>('0' + random.between(0, 9));
    }
    return out;
}

// Pads to width with zeros and then keeps the leading digits, because printf's width is only a
// minimum: at width 4, 0x12 gives "0012" and 0x123456789abcdef0 gives "1234". The buffer holds the
// 16 digits of a full 64-bit value.
std::string hex(std::uint64_t value, int width) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
    return std::string(text).substr(0, static_cast<std::size_t>(width));
}

std::string companyGuid(Random& random) {
    return hex(random.next(), 8) + "-" + hex(random.next(), 4) + "-" + hex(random.next(), 4) + "-" +
           hex(random.next(), 4) + "-" + hex(random.next(), 12);
}

// Keeps only letters and digits, for use inside an email address: "New Delhi" becomes "newdelhi".
// The test can ignore capitals because nameKey has already lowered them.
std::string slug(const std::string& name) {
    std::string out;
    for (const char c : nameKey(name)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += c;
        }
    }
    return out;
}

// A bill still to be settled: the party's ledger index, the name later vouchers must quote to
// refer to it, and what is left to pay in paise, kept positive for customers and suppliers alike.
struct OpenBill {
    std::uint32_t party;
    std::string name;
    Paise remaining;
};

// Holds the company while it grows, together with the random stream and the bills still open. It
// keeps only a reference to the options, which must outlive it, and serves for one build, since
// the finished company is moved out.
class Builder {
public:
    Builder(const GeneratorOptions& options)
        : options(options)
        , random(options.seed) {}

    Company build() {
        company.name = options.name;
        // Set before the first group or ledger is added, because every identity the company hands
        // out starts with this guid.
        company.guid = companyGuid(random);
        company.startingFrom = options.startingFrom;
        company.booksFrom = options.startingFrom;
        // The last day of a one-year period, the day before the start date comes round again. A
        // start on the 1st passes day 0 here and counts on Date::rolled to carry it back into the
        // month before.
        company.endingAt = Date::rolled(options.startingFrom.year + 1, options.startingFrom.month,
                                        options.startingFrom.day - 1);
        company.state = homeState;
        company.voucherTypes = tallyVoucherTypes();
        // Tally's own groups come first, then the masters placed under them, then the vouchers,
        // which pick from the ledgers and items by index.
        addTallyGroups(company);
        addMasters();
        addVouchers();
        return std::move(company);
    }

private:
    const GeneratorOptions& options;
    Random random;
    Company company;
    // Indexes into company.ledgers, not pointers, so they stay right while the vector grows.
    // Ledgers are only ever appended here; removing or sorting them would break these lists and
    // the fixed indexes below.
    std::vector<std::uint32_t> customers;
    std::vector<std::uint32_t> suppliers;
    std::vector<std::uint32_t> expenseLedgers;
    std::uint32_t cash = 0, bank = 0, bank2 = 0, sales = 0, purchase = 0, provisions = 0;
    std::uint32_t cgstOut = 0, sgstOut = 0, igstOut = 0, cgstIn = 0, sgstIn = 0, igstIn = 0;
    // Oldest bill first: new ones join at the back, settled ones are erased wherever they stand,
    // and trimming takes from the front.
    std::deque<OpenBill> customerBills;
    std::deque<OpenBill> supplierBills;
    // The last number given out for each voucher type; a type not seen before starts from zero.
    std::unordered_map<std::string, int> numbers;

    // Adds a plain ledger with a zero opening balance and returns its index, which is the last
    // position because addLedger appends.
    std::uint32_t ledger(const std::string& name, const std::string& parent) {
        Ledger l;
        l.name = name;
        l.parent = parent;
        l.openingBalance = 0;
        company.addLedger(std::move(l));
        return static_cast<std::uint32_t>(company.ledgers.size() - 1);
    }

    void addMasters() {
        company.addGroup("Local Debtors", "Sundry Debtors");
        company.addGroup("Outstation Debtors", "Sundry Debtors");
        company.addGroup("Local Creditors", "Sundry Creditors");
        company.addGroup("Office & Admin", "Indirect Expenses");

        ledger("Profit & Loss A/c", "");
        cash = ledger("Cash", "Cash-in-Hand");
        bank = ledger("HDFC Bank", "Bank Accounts");
        bank2 = ledger("State Bank of India", "Bank Accounts");
        // Negative because money in the bank is a debit balance. The draw is in whole rupees and
        // the factor 100 turns it into paise.
        company.ledgers[bank].openingBalance = -random.between(200000, 900000) * 100;
        ledger("Proprietor's Capital", "Capital Account");
        sales = ledger("Sales", "Sales Accounts");
        purchase = ledger("Purchase", "Purchase Accounts");
        cgstOut = ledger("Output CGST", "Duties & Taxes");
        sgstOut = ledger("Output SGST", "Duties & Taxes");
        igstOut = ledger("Output IGST", "Duties & Taxes");
        cgstIn = ledger("Input CGST", "Duties & Taxes");
        sgstIn = ledger("Input SGST", "Duties & Taxes");
        igstIn = ledger("Input IGST", "Duties & Taxes");
        provisions = ledger("Outstanding Expenses", "Provisions");
        for (const char* expense : expenses) {
            const bool direct = std::string(expense) == "Freight Inward";
            expenseLedgers.push_back(ledger(expense, direct ? "Direct Expenses" : "Office & Admin"));
        }

        // Sales and receipts pick a customer and purchases and payments a supplier, so even the smallest
        // company needs one of each: parties go three customers to two suppliers, and the last party is a
        // supplier when none has come before it.
        const int parties = std::max(2, options.ledgers - static_cast<int>(company.ledgers.size()));
        std::unordered_set<std::string> taken;
        for (int i = 0; i < parties; ++i) {
            // With 60 ledgers asked for, the 19 fixed ones leave 41 parties: 25 customers and 16
            // suppliers. With 21 or fewer there are two, the first a customer and the second
            // turned into a supplier by the last condition.
            const bool customer = i % 5 < 3 && !(i + 1 == parties && suppliers.empty());
            addParty(customer, taken);
        }

        std::unordered_set<std::string> itemNames;
        for (int i = 0; i < options.stockItems; ++i) {
            std::string name =
                std::string(random.pick(materials)) + " " + random.pick(products) + " " + random.pick(sizes);
            // A repeated name gets the item's position, so a second "Cotton Shirt M" made at i = 7
            // becomes "Cotton Shirt M 8". Distinct names matter because items are looked up by
            // name, ignoring case.
            if (!itemNames.insert(nameKey(name)).second) {
                name += " " + std::to_string(i + 1);
                itemNames.insert(nameKey(name));
            }
            company.addItem(std::move(name), random.pick(units));
        }
    }

    void addParty(bool customer, std::unordered_set<std::string>& taken) {
        const State& state = random.pick(states);
        std::string name = std::string(random.pick(brands)) + " " + random.pick(trades);
        if (const std::string suffix = random.pick(suffixes); !suffix.empty()) {
            name += " " + suffix;
        }
        // A clash is first resolved by adding the city, and only if that is taken too by a running
        // number.
        if (taken.contains(nameKey(name))) {
            name += ", " + std::string(state.city);
        }
        // Cuts off the previous number before adding the next, so "Sharma Foods, Pune" goes to
        // "Sharma Foods, Pune #2" and then "#3", not "#2 #3". On the first pass there is no " #"
        // and the whole name is kept.
        for (int n = 2; taken.contains(nameKey(name)); ++n) {
            name = name.substr(0, name.rfind(" #")) + " #" + std::to_string(n);
        }
        taken.insert(nameKey(name));

        Ledger l;
        l.name = name;
        const bool local = std::string(state.name) == homeState;
        // Half of the customers sit directly under Tally's group and the rest are split by state.
        // Supplier groups ignore the state, so a group name does not tell whether a party is
        // local; the ledger's state does.
        l.parent = customer ? (random.chance(50) ? "Sundry Debtors"
                               : local           ? "Local Debtors"
                                                 : "Outstation Debtors")
                            : (random.chance(60) ? "Sundry Creditors" : "Local Creditors");
        // About three parties in ten bring a balance forward: a customer owes money, a debit and
        // so negative, while a supplier is owed it, a credit and so positive.
        l.openingBalance = random.chance(30) ? (customer ? -1 : 1) * random.between(1000, 90000) * 100 : 0;
        l.mailingName = name;
        l.address = {std::to_string(random.between(1, 400)) + ", " + random.pick(streets),
                     std::string(state.city)};
        l.state = state.name;
        l.pincode = std::string(state.pinPrefix) + digits(random, 3);
        // Ten characters: three letters, C or P, a letter, four digits and a letter. It has to be
        // filled before the GSTIN, which contains it.
        l.pan = letters(random, 3) + (random.chance(50) ? "C" : "P") + letters(random, 1) +
                digits(random, 4) + letters(random, 1);
        if (random.chance(85)) {
            // Two digits of state code, the ten of the PAN, "1Z" and a letter make the fifteen
            // characters of a GSTIN. The last letter is random, not a computed check character.
            l.gstin = std::string(state.code) + l.pan + "1Z" + letters(random, 1);
        }
        if (random.chance(70)) {
            l.email = "accounts@" + slug(name.substr(0, name.find(' '))) + slug(std::string(state.city)) +
                      ".example.in";
        }
        if (random.chance(70)) {
            l.mobile = std::to_string(random.between(7, 9)) + digits(random, 9);
        }
        // A party without a mobile number always gets a landline, so each has at least one number
        // to call; about a fifth of the others have both.
        if (l.mobile.empty() || random.chance(20)) {
            l.phone = "0" + std::to_string(random.between(20, 99)) + "-" + digits(random, 7);
        }
        company.addLedger(std::move(l));
        (customer ? customers : suppliers).push_back(static_cast<std::uint32_t>(company.ledgers.size() - 1));
    }

    // Counts up separately for each voucher type, so the first sale is "SI/00001" whatever came
    // before it. Numbers beyond 99999 simply grow wider.
    std::string number(const std::string& type, const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s/%05d", prefix, ++numbers[type]);
        return text;
    }

    bool local(std::uint32_t party) const { return company.ledgers[party].state == homeState; }

    // Rounds to the nearest paisa by adding half the divisor first: 1,050 paise at 5% is 52.5 and
    // gives 53. Meant for amounts that are not negative; callers apply the sign afterwards.
    Paise tax(Paise taxable, int rate) { return (taxable * rate + 50) / 100; }

    // Adds the GST entries to the voucher for a taxable value, signed as the tax lines should be.
    Paise addTax(Voucher& v, std::uint32_t party, Paise taxable, int rate, bool output, int sign) {
        if (local(party)) {
            // Within the state the tax is two equal halves, each rounded by itself, and the sum
            // returned is what was really posted. For 105 paise at 5% each half is 3, so the tax
            // is 6, where a single rounding would give 5; using that would leave the voucher a
            // paisa out of balance.
            const Paise half = (taxable * rate + 100) / 200;
            v.entries.push_back({output ? cgstOut : cgstIn, sign * half});
            v.entries.push_back({output ? sgstOut : sgstIn, sign * half});
            return 2 * half;
        }
        const Paise whole = tax(taxable, rate);
        v.entries.push_back({output ? igstOut : igstIn, sign * whole});
        return whole;
    }

    // Inventory lines of a sale (sign +1, credit) or a purchase (sign −1, debit), posted to one ledger.
    Paise addInventory(Voucher& v, std::uint32_t posting, int sign) {
        Paise taxable = 0;
        // Most bills carry one item, some two or three.
        const int roll = static_cast<int>(random.between(1, 100));
        const int lines = roll <= 70 ? 1 : roll <= 92 ? 2 : 3;
        // A company without stock items gets no lines and a taxable value of zero, and the test
        // also keeps the draw below from running on an empty list.
        for (int i = 0; i < lines && !company.items.empty(); ++i) {
            const auto item = static_cast<std::uint32_t>(random.between(0, company.items.size() - 1));
            const int decimals = unitDecimals(company.items[item].unit);
            // Quantities are in thousandths: whole units from 1 to 60 for things that are counted,
            // 0.500 to 80.000 for units with decimals.
            const Milli quantity = decimals == 0 ? random.between(1, 60) * 1000 : random.between(500, 80000);
            const Paise rate = random.between(20, 4000) * 100;
            // Thousandths times paise, divided by 1000 with rounding: 2.5 kg is 2500, and at
            // 20,000 paise a kilo the line comes to 50,000 paise. The sum returned stays positive;
            // only the stored line carries the sign.
            const Paise amount = (quantity * rate + 500) / 1000;
            v.inventory.push_back({item, posting, quantity, rate, sign * amount});
            taxable += amount;
        }
        return taxable;
    }

    static std::uint32_t entryIndex(const Voucher& v) {
        return static_cast<std::uint32_t>(v.entries.size() - 1);
    }

    void sale(Voucher& v) {
        const std::uint32_t party =
            customers[static_cast<std::size_t>(random.between(0, customers.size() - 1))];
        v.type = "Sales";
        v.number = number(v.type, "SI");
        v.party = party;
        v.invoice = random.chance(80) && !company.items.empty();
        const int rate = random.pick(gstRates);
        // The party line goes in first with a placeholder amount, because the bill refers to it as
        // entry 0 and the total is known only after the tax.
        v.entries.push_back({party, 0});
        Paise taxable = 0;
        if (v.invoice) {
            // For an invoice the sales value sits only in the inventory lines, so entries and
            // inventory together sum to zero. Goods of 100,000 paise sold locally at 18% give
            // +100,000 in inventory, two tax entries of +9,000 and -118,000 on the party.
            taxable = addInventory(v, sales, +1);
        } else {
            taxable = random.between(500, 150000) * 100;
            v.entries.push_back({sales, taxable});
            v.narration = "Service charges";
        }
        const Paise total = taxable + addTax(v, party, taxable, rate, true, +1);
        v.entries[0].amount = -total;
        v.bills.push_back({0, v.number, "New Ref", -total});
        // A cancelled or optional sale leaves no open bill, so later receipts do not settle it.
        // The caller must therefore set both flags before calling.
        if (!v.cancelled && !v.optional) {
            customerBills.push_back({party, v.number, total});
        }
    }

    // The mirror image of a sale: goods and input tax are debits and the supplier is credited with
    // the total. The open bill goes by the supplier's reference, not by our own voucher number, so
    // payments quote the same name as the bill.
    void purchaseOf(Voucher& v) {
        const std::uint32_t party =
            suppliers[static_cast<std::size_t>(random.between(0, suppliers.size() - 1))];
        v.type = "Purchase";
        v.number = number(v.type, "PU");
        v.reference = "INV-" + digits(random, 5);
        v.party = party;
        v.invoice = !company.items.empty();
        const int rate = random.pick(gstRates);
        v.entries.push_back({party, 0});
        Paise taxable = 0;
        if (v.invoice) {
            taxable = addInventory(v, purchase, -1);
        } else {
            taxable = random.between(500, 90000) * 100;
            v.entries.push_back({purchase, -taxable});
        }
        const Paise total = taxable + addTax(v, party, taxable, rate, false, -1);
        v.entries[0].amount = total;
        v.bills.push_back({0, v.reference, "New Ref", total});
        if (!v.cancelled && !v.optional) {
            supplierBills.push_back({party, v.reference, total});
        }
    }

    // Settles one or two of the oldest open bills of one party, or pays on account when none is open.
    void settle(Voucher& v, std::deque<OpenBill>& open, const std::vector<std::uint32_t>& parties, int sign) {
        // A quarter of the settlements are in cash, a little over half go through the first bank
        // and the rest through the second.
        const std::uint32_t money = random.chance(25) ? cash : (random.chance(70) ? bank : bank2);
        if (open.empty()) {
            const std::uint32_t party =
                parties[static_cast<std::size_t>(random.between(0, parties.size() - 1))];
            const Paise amount = random.between(1000, 50000) * 100;
            v.party = party;
            v.entries.push_back({party, sign * amount});
            v.bills.push_back({0, "", "On Account", sign * amount});
            v.entries.push_back({money, -sign * amount});
            return;
        }
        // Starts from one of the 40 oldest bills, so old ones tend to go first without strict
        // order. The queue is not empty here, which keeps the range valid.
        const std::size_t first =
            static_cast<std::size_t>(random.between(0, std::min<std::size_t>(open.size(), 40) - 1));
        const std::uint32_t party = open[first].party;
        v.party = party;
        v.entries.push_back({party, 0});
        Paise total = 0;
        const int wanted = random.chance(20) ? 2 : 1;
        int settled = 0;
        // The bill at first always belongs to the party, so at least one is settled. A second is
        // looked for only among later bills of that party, since one voucher has one party line.
        for (std::size_t i = first; i < open.size() && settled < wanted; ++i) {
            if (open[i].party != party) {
                continue;
            }
            OpenBill& bill = open[i];
            // Three times in four the bill is paid in full, otherwise by half, but never by less
            // than one rupee.
            const Paise amount =
                random.chance(75) ? bill.remaining : std::max<Paise>(100, bill.remaining / 2);
            v.bills.push_back({0, bill.name, "Agst Ref", sign * amount});
            bill.remaining -= amount;
            total += amount;
            ++settled;
        }
        // Done only after the loop, because erasing inside it would shift the positions being
        // walked and invalidate the reference to the bill.
        std::erase_if(open, [](const OpenBill& bill) { return bill.remaining <= 0; });
        // Both sides use the same total with opposite signs. A receipt of 50,000 paise credits the
        // customer with +50,000 and debits cash or bank with -50,000; a payment, with sign -1,
        // does the reverse.
        v.entries[0].amount = sign * total;
        v.entries.push_back({money, -sign * total});
        if (money != cash) {
            v.narration = "Ch. No. " + digits(random, 6);
        }
    }

    void receipt(Voucher& v) {
        v.type = "Receipt";
        v.number = number(v.type, "RC");
        settle(v, customerBills, customers, +1);
    }

    void payment(Voucher& v) {
        v.type = "Payment";
        v.number = number(v.type, "PY");
        // About three payments in ten go straight to an expense, with no party and no bill; the
        // others settle what suppliers are owed.
        if (random.chance(30)) {
            const Paise amount = random.between(500, 60000) * 100;
            const std::uint32_t expense =
                expenseLedgers[static_cast<std::size_t>(random.between(0, expenseLedgers.size() - 1))];
            v.entries.push_back({expense, -amount});
            v.entries.push_back({random.chance(40) ? cash : bank, amount});
            v.narration = "Paid " + company.ledgers[expense].name;
            return;
        }
        settle(v, supplierBills, suppliers, -1);
    }

    void journal(Voucher& v) {
        v.type = "Journal";
        v.number = number(v.type, "JV");
        const Paise amount = random.between(500, 40000) * 100;
        const std::uint32_t expense =
            expenseLedgers[static_cast<std::size_t>(random.between(0, expenseLedgers.size() - 1))];
        v.entries.push_back({expense, -amount});
        v.entries.push_back({provisions, amount});
        v.narration = "Provision for " + company.ledgers[expense].name;
    }

    void contra(Voucher& v) {
        v.type = "Contra";
        v.number = number(v.type, "CT");
        const Paise amount = random.between(50, 2000) * 1000;
        // A deposit debits the bank and credits cash, and a withdrawal swaps the two, so the
        // entries always cancel out.
        const bool deposit = random.chance(60);
        v.entries.push_back({deposit ? bank : cash, -amount});
        v.entries.push_back({deposit ? cash : bank, amount});
        v.narration = deposit ? "Cash deposited" : "Cash withdrawn";
    }

    // A return against an open bill: a credit note to a customer (sign +1) or a debit note to a supplier.
    void note(Voucher& v, std::deque<OpenBill>& open, int sign) {
        const bool credit = sign > 0;
        v.type = credit ? "Credit Note" : "Debit Note";
        v.number = number(v.type, credit ? "CN" : "DN");
        // With no bill to return goods against, the voucher becomes a journal, which sets type and
        // number anew.
        if (open.empty()) {
            journal(v);
            return;
        }
        OpenBill& bill = open[static_cast<std::size_t>(random.between(0, open.size() - 1))];
        const int rate = 18;
        // Works back from a tenth of the open amount, tax included, to its taxable part. With
        // 118,000 paise open, a tenth is 11,800, the taxable part 10,000 and the tax 1,800,
        // leaving 106,200 on the bill. An open bill does not record its rate, so a single one is
        // used.
        const Paise taxable = std::max<Paise>(100, bill.remaining / 10 * 100 / (100 + rate));
        v.party = bill.party;
        v.entries.push_back({bill.party, 0});
        v.entries.push_back({credit ? sales : purchase, -sign * taxable});
        // The tax takes the opposite sign to the party, because a return undoes part of the
        // earlier posting: a credit note debits sales and output tax and credits the customer.
        const Paise total = taxable + addTax(v, bill.party, taxable, rate, credit, -sign);
        v.entries[0].amount = sign * total;
        v.bills.push_back({0, bill.name, "Agst Ref", sign * total});
        bill.remaining -= total;
        v.narration = "Goods returned against " + bill.name;
    }

    void addVouchers() {
        // Negative options are clamped before the casts, as they would otherwise turn into huge
        // sizes. The loops below simply do not run for them.
        std::size_t reserve = static_cast<std::size_t>(std::max(0, options.vouchersPerMonth)) *
                              static_cast<std::size_t>(std::max(0, options.months));
        company.vouchers.reserve(reserve);
        for (int m = 0; m < options.months; ++m) {
            const Date first = Date::rolled(options.startingFrom.year, options.startingFrom.month + m, 1);
            const int days = Date::daysInMonth(first.year, first.month);
            for (int i = 0; i < options.vouchersPerMonth; ++i) {
                Voucher v;
                // Spreads the vouchers evenly and in date order: with 100 in a 30-day month, i = 0
                // falls on day 1 and i = 99 on day 1 + 2970 / 100 = 30. Since i stays below the
                // count, the day cannot pass the end of the month. The product is taken in long
                // long to avoid overflow.
                v.date =
                    Date{first.year, first.month,
                         1 + static_cast<int>(static_cast<long long>(i) * days / options.vouchersPerMonth)};
                // Decided before the voucher is filled in, because sales and purchases read both
                // flags. A voucher is never cancelled and optional at once.
                v.cancelled = random.chance(1);
                v.optional = !v.cancelled && random.chance(1);
                const int roll = static_cast<int>(random.between(1, 100));
                // The limits are cumulative, so each share is the gap to the one before: 38%
                // sales, 20% purchases, 16% receipts, 13% payments, 4% journals, and 3% each for
                // contras, credit notes and debit notes.
                if (roll <= 38) {
                    sale(v);
                } else if (roll <= 58) {
                    purchaseOf(v);
                } else if (roll <= 74) {
                    receipt(v);
                } else if (roll <= 87) {
                    payment(v);
                } else if (roll <= 91) {
                    journal(v);
                } else if (roll <= 94) {
                    contra(v);
                } else if (roll <= 97) {
                    note(v, customerBills, +1);
                } else {
                    note(v, supplierBills, -1);
                }
                company.addVoucher(std::move(v));
            }
            trimBills(customerBills);
            trimBills(supplierBills);
        }
        // Runs after the last voucher is added, so these AlterIDs come after those given at
        // creation. The guid and masterId stay as they were, as for a voucher that was edited.
        for (Voucher& v : company.vouchers) {
            if (random.chance(3)) {
                v.alterId = company.nextAlterId();
            }
        }
    }

    // Very old bills stay open for ever in real books; the generator forgets them to stay lean.
    static void trimBills(std::deque<OpenBill>& open) {
        while (open.size() > 4000) {
            open.pop_front();
        }
    }
};

} // namespace

Company generateCompany(const GeneratorOptions& options) {
    return Builder(options).build();
}

// Counted from the smallest company the generator makes, so it follows the fixed ledgers as they change.
int minimumLedgers() {
    // Worked out once, on the first call, and then remembered. With no months and no items, only
    // the fixed ledgers and the two obligatory parties are made, which comes to 21 at present.
    static const int fewest = [] {
        GeneratorOptions options;
        options.ledgers = 0;
        options.stockItems = 0;
        options.months = 0;
        return static_cast<int>(generateCompany(options).ledgers.size());
    }();
    return fewest;
}

Company demoCompany() {
    GeneratorOptions options;
    // The fixed seed and sizes define this company. Changing one of them, or the order of draws in
    // the generator, gives different books under the same name.
    options.seed = 20260401;
    options.name = "Kovra Demo Traders";
    options.startingFrom = Date{2026, 4, 1};
    options.ledgers = 40;
    options.stockItems = 12;
    options.vouchersPerMonth = 40;
    options.months = 9;
    return generateCompany(options);
}

} // namespace tallysim
