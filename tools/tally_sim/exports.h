#pragma once

#include "company_model.h"
#include "envelope.h"

#include <string>
#include <vector>

namespace tallysim {

// Answers an export request. open lists the companies Tally has open, current the one the request works
// on (SVCURRENTCOMPANY, else the active company; null when neither is open).
[[nodiscard]] std::string exportReply(const Envelope& envelope, const std::vector<const Company*>& open,
                                      const Company* current, const Company* active);

// What Tally says to a body it cannot make sense of.
[[nodiscard]] std::string unknownRequestReply();
// An envelope whose DATA holds one LINEERROR, with STATUS 0.
[[nodiscard]] std::string lineErrorReply(const std::string& message);

} // namespace tallysim
