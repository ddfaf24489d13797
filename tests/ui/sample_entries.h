#pragma once

#include "api/kovra_json.h"

// Payloads of staged entries as the service keeps them, shared by the tests of the cards and the pictures.
namespace sample_entries {

// A receipt made on Kovra for Tally that settles two bills.
inline Json receiptSettlingTwoBills() {
    return {{"partyName", "Mehta Enterprises & Co"},
            {"moneyName", "HDFC Bank"},
            {"amount", "142711.80"},
            {"date", "2026-12-31"},
            {"entryId", 90017},
            {"narration", "NEFT 40021"},
            {"notes",
             {{"allocations", Json::array({{{"invoiceNumber", "SI/00121"}, {"amount", 100000}},
                                           {{"invoiceNumber", "SI/00130"}, {"amount", "42711.8"}}})}}}};
}

// A sales line of one item at 5 % GST, as the agent proposes it, on the account it names.
inline Json saleOfOneItem(qint64 accountId) {
    return {{"accountId", accountId},
            {"amount", "83292.30"},
            {"description",
             {{"quantity", 1.0},
              {"uom", nullptr},
              {"unitPrice", 79326.0},
              {"gstRate", 5.0},
              {"total", 83292.3}}}};
}

} // namespace sample_entries
