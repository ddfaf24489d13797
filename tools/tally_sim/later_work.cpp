/*
 * Takes vouchers out of a company's books and later enters them as new work. The two hold-back
 * functions shorten the books and return what they removed; enterLaterWork then marks the listed
 * vouchers cancelled and appends copies of the held ones at the end of the books.
 */
#include "later_work.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <vector>

namespace tallysim {

void enterLaterWork(Company& company, const LaterWork& work) {
    for (const std::string& guid : work.cancelled) {
        const auto found = std::find_if(company.vouchers.begin(), company.vouchers.end(),
                                        [&guid](const Voucher& voucher) { return voucher.guid == guid; });
        // A GUID that is not in the books is passed over and uses up no AlterID.
        if (found != company.vouchers.end()) {
            found->cancelled = true;
            found->alterId = company.nextAlterId();
        }
    }
    for (Voucher voucher : work.entries) {
        voucher.alterId = company.nextAlterId();
        company.vouchers.push_back(std::move(voucher));
    }
}

LaterWork holdBackFrom(Company& company, Date day) {
    LaterWork work;
    const auto later = std::stable_partition(company.vouchers.begin(), company.vouchers.end(),
                                             [day](const Voucher& voucher) { return voucher.date < day; });
    work.entries.assign(std::make_move_iterator(later), std::make_move_iterator(company.vouchers.end()));
    company.vouchers.erase(later, company.vouchers.end());
    // Searches from the back, so the last sale is the last by place in the books, not by date.
    const auto lastSale =
        std::find_if(company.vouchers.rbegin(), company.vouchers.rend(), [](const Voucher& voucher) {
            return voucher.type == "Sales" && !voucher.cancelled && !voucher.optional;
        });
    if (lastSale != company.vouchers.rend()) {
        work.cancelled.push_back(lastSale->guid);
    }
    return work;
}

LaterWork holdBackNewest(Company& company, std::size_t count) {
    std::vector<std::size_t> order(company.vouchers.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorting indexes leaves the books in their own order. Of equal dates the later place counts
    // as newer: with days 3, 1, 3 and a count of 1, index 2 is taken.
    std::stable_sort(order.begin(), order.end(), [&company](std::size_t first, std::size_t second) {
        return company.vouchers[first].date < company.vouchers[second].date;
    });
    std::vector<bool> newest(company.vouchers.size(), false);
    // The cap keeps the unsigned subtraction from wrapping: a count of 8 with 5 vouchers starts at
    // 5 - 5 = 0 and takes them all.
    for (std::size_t place = order.size() - std::min(count, order.size()); place < order.size(); ++place) {
        newest[order[place]] = true;
    }
    LaterWork work;
    std::vector<Voucher> kept;
    for (std::size_t index = 0; index < company.vouchers.size(); ++index) {
        (newest[index] ? work.entries : kept).push_back(std::move(company.vouchers[index]));
    }
    company.vouchers = std::move(kept);
    return work;
}

} // namespace tallysim
