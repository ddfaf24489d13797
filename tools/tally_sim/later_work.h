#pragma once

#include "company_model.h"

#include <string>
#include <vector>

namespace tallysim {

// What Tally's user does on a later day, held back until the simulator is told that the day has come:
// vouchers still to be entered, and earlier vouchers cancelled that day.
struct LaterWork {
    std::vector<Voucher> entries;
    std::vector<std::string> cancelled; // GUIDs of vouchers already in the books

    [[nodiscard]] bool empty() const { return entries.empty() && cancelled.empty(); }
};

// Does the work in the company's books. Every voucher entered or cancelled gets a fresh AlterID, as an
// edit in Tally gives it, so that a reader of changes after an earlier AlterID sees all of them.
void enterLaterWork(Company& company, const LaterWork& work);

// Takes the vouchers dated on or after the day out of the books as later work, and with them cancels the
// last sale entered before that day that is neither cancelled nor optional.
[[nodiscard]] LaterWork holdBackFrom(Company& company, Date day);

// Takes the newest vouchers, the count given, out of the books as later work (a day's entries of a large
// company, say); cancels nothing.
[[nodiscard]] LaterWork holdBackNewest(Company& company, std::size_t count);

} // namespace tallysim
