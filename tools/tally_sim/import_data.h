#pragma once

#include "company_model.h"
#include "envelope.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallysim {

// Tally's counters in answer to an "Import Data" request.
struct ImportCounts {
    std::int64_t created = 0;
    std::int64_t altered = 0;
    std::int64_t deleted = 0;
    std::int64_t lastVoucherId = 0;
    std::int64_t lastMasterId = 0;
    std::int64_t combined = 0;
    std::int64_t ignored = 0;
    std::int64_t errors = 0;
    std::int64_t cancelled = 0;
    std::int64_t exceptions = 0;
    std::vector<std::string> lineErrors;
};

// Applies the objects of the request's TALLYMESSAGE elements to the company (null when the company named
// by SVCURRENTCOMPANY is not open): vouchers are created, altered, cancelled or deleted; ledgers and
// groups are created or, when one of that name exists, handled as IMPORTDUPS says. A refused object
// changes nothing and adds a LINEERROR.
[[nodiscard]] ImportCounts importData(Company* company, const Envelope& envelope);

// The RESPONSE that carries the counters.
[[nodiscard]] std::string importResponse(const ImportCounts& counts);

// Tally's amount text ("-1,250.50", "100 Dr") in paise; absent when there is no number.
[[nodiscard]] std::optional<Paise> parseAmount(const std::string& text);

} // namespace tallysim
