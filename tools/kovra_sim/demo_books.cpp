/*
 * Turns the simulator's demo company into account groups, accounts and invoices in seed form.
 * Every ledger with a parent is filed under a group taken from its chain of Tally ancestors, and a
 * group the firm lacks is added once, with a nature found along that chain. Bills opened by early
 * sales and purchase vouchers then become invoices. Names are compared through nameKey throughout,
 * so case and outer spaces make no difference.
 */
#include "demo_books.h"

#include "tally_sim/company_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace kovrasim {

namespace {

// The Tally group of this name and its ancestors, nearest first; a loop of parents ends the chain.
std::vector<std::string> chainOf(const tallysim::Company& company, const std::string& group) {
    std::vector<std::string> chain;
    std::string name = group;
    while (!name.empty() && chain.size() <= company.groups.size()) {
        // The name is kept before it is looked up, so a parent that the company does not list
        // still ends the chain as its last entry.
        chain.push_back(name);
        const std::optional<std::uint32_t> found = company.findGroup(name);
        name = found ? company.groups[*found].parent : std::string();
    }
    return chain;
}

// The target must already be in nameKey form, since only the chain's names are converted here.
bool under(const std::vector<std::string>& chain, const std::string& target) {
    return std::any_of(chain.begin(), chain.end(),
                       [&](const std::string& each) { return nameKey(each) == target; });
}

std::string isoDate(const tallysim::Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

} // namespace

DemoBooks demoBooks(const Json& groups) {
    const tallysim::Company company = tallysim::demoCompany();
    DemoBooks books;
    std::map<std::string, Json> natures;
    for (const Json& group : groups) {
        natures[nameKey(group["name"])] = group.value("nature", Json());
    }
    for (const tallysim::Ledger& ledger : company.ledgers) {
        // Tally's own Profit & Loss A/c sits above every group, so the agent finds no account for it.
        if (ledger.parent.empty()) {
            continue;
        }
        const std::vector<std::string> chain = chainOf(company, ledger.parent);
        // Any depth counts: a ledger whose chain is "North Debtors", "Sundry Debtors" goes to
        // "Client", not to "North Debtors".
        const std::string group = under(chain, "sundry debtors")     ? "Client"
                                  : under(chain, "sundry creditors") ? "Vendor"
                                                                     : ledger.parent;
        if (!natures.contains(nameKey(group))) {
            Json nature;
            for (const std::string& ancestor : chain) {
                const auto known = natures.find(nameKey(ancestor));
                // An ancestor known with a null nature is passed over, so the search goes on to
                // the next one up.
                if (known != natures.end() && !known->second.is_null()) {
                    nature = known->second;
                    break;
                }
            }
            // Recorded even when null, so that the next ledger of this group does not add the
            // group again.
            natures[nameKey(group)] = nature;
            books.accountGroups.push_back({{"name", group}, {"nature", nature}});
        }
        books.accounts.push_back({{"name", ledger.name}, {"group", group}});
    }
    const tallysim::Date start = company.startingFrom;
    // The end is exclusive: a start of 1 April gives 1 July, and 30 June is the last day taken.
    const tallysim::Date quarterEnd = tallysim::Date::rolled(start.year, start.month + 3, start.day);
    for (const tallysim::Voucher& voucher : company.vouchers) {
        const bool sale = voucher.type == "Sales";
        if ((!sale && voucher.type != "Purchase") || voucher.cancelled || voucher.optional ||
            !voucher.party || !(voucher.date < quarterEnd)) {
            continue;
        }
        for (const tallysim::BillAllocation& bill : voucher.bills) {
            // Only a bill that opens a new reference makes an invoice, so a voucher with two of
            // them yields two.
            if (bill.type == "New Ref") {
                // The sign is dropped and hundredths become units: -1234550 gives 12345.50. The
                // cast comes before the division, which would otherwise lose the decimals.
                books.invoices.push_back({{"kind", sale ? "sales" : "purchase"},
                                          {"number", bill.name},
                                          {"date", isoDate(voucher.date)},
                                          {"party", company.ledgers[*voucher.party].name},
                                          {"total", static_cast<double>(std::abs(bill.amount)) / 100.0}});
            }
        }
    }
    return books;
}

} // namespace kovrasim
