#pragma once

#include "service_state.h"

#include <string>

namespace kovrasim {

// What the staging area keeps of a proposal that it takes.
struct CheckedProposal {
    std::string kind;
    std::string action; // "post" or "void"
    std::string guid;
    std::string summary; // the line an approver sees
};

// Checks a stage/add body as the service does: the keys that its kind and action take and need and their
// types, amounts written as text with two decimals, lines that carry a debit or a credit, ids that name
// the firm's accounts (a party of the right side, a cash or bank account), allocations against the
// party's invoices, a branch of the firm. Throws Refusal with the reason; the company is the caller's to
// check.
[[nodiscard]] CheckedProposal checkProposal(const Json& proposal, const Firm& firm);

} // namespace kovrasim
