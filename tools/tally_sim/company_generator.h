#pragma once

#include "company_model.h"

#include <cstdint>
#include <string>

namespace tallysim {

// What a generated company looks like. The same options always give the same company.
struct GeneratorOptions {
    std::uint64_t seed = 1;
    std::string name = "Generated Traders";
    Date startingFrom{2026, 4, 1};
    int ledgers = 60; // all ledgers, Tally's own and the fixed ones included; parties fill the rest, at
                      // least one customer and one supplier, so fewer than minimumLedgers() gives that many
    int stockItems = 20;
    int vouchersPerMonth = 100;
    int months = 12; // months of vouchers from startingFrom
};

// Groups under Tally's primary groups, customers and suppliers with contact details, GST ledgers, bank and
// cash, stock items, and vouchers of every kind dated evenly through each month: sales and purchases with
// inventory and tax, receipts and payments settling open bills, journals, contras, credit and debit notes,
// a few cancelled and optional ones, and some edited later (a fresh AlterID out of date order).
[[nodiscard]] Company generateCompany(const GeneratorOptions& options);

// The fewest ledgers a generated company has: the books' own and one customer and one supplier.
[[nodiscard]] int minimumLedgers();

// "Kovra Demo Traders": a few dozen ledgers and a few hundred vouchers from April to December 2026.
[[nodiscard]] Company demoCompany();

} // namespace tallysim
