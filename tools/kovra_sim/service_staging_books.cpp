/*
 * Carries out an approved staged entry against the firm's invoices and party entries and writes
 * the outcome back into it. applyApproved drives the rest: it has allocationProblem recheck a
 * receipt or payment, clears an earlier posting through removeFromBooks, then adds the new one and
 * marks it in company.booked. The check has to come first, because a refused allocation must leave
 * the earlier posting standing. Invoices are traced back by originGuid, party entries by a tag in
 * their description.
 */
#include "service.h"

#include <algorithm>

namespace kovrasim {

// What an approved entry does to the firm's books: a bill becomes an invoice, a receipt or payment an entry
// of the party with the invoices it settles in its notes, a removal takes off what was made from its
// voucher. Every entry made from a voucher carries the voucher's tag, so that it can be found again.

namespace {

// The closing bracket keeps one GUID from matching another that merely starts with it: the tag for
// ab is not found inside [TLY:abc].
std::string tagOf(const std::string& guid) {
    return "[TLY:" + guid + "]";
}

// Takes the larger side, so the total holds whether the rows balance or just one side is filled:
// debit 1180 against credits 1000 and 180 gives 1180, and so does a lone debit of 1180.
double invoiceTotal(const Invoice& invoice) {
    double debits = 0;
    double credits = 0;
    for (const Json& line : invoice.lines) {
        debits += line.value("debit", 0.0);
        credits += line.value("credit", 0.0);
    }
    return std::max(debits, credits);
}

Invoice invoiceFrom(const StagedEntry& entry, std::int64_t id) {
    const Json& payload = entry.payload;
    const bool sales = entry.kind == "Sales";
    Invoice invoice;
    invoice.id = id;
    invoice.kind = sales ? "sales" : "purchase";
    invoice.number = payload["number"];
    invoice.date = payload["date"];
    invoice.partyId = payload["partyId"];
    invoice.originGuid = entry.guid;
    invoice.description = {{"journalType", sales ? "SalesInvoice" : "Purchase"},
                           {"invoiceNo", invoice.number},
                           {sales ? "clientId" : "vendorId", invoice.partyId}};
    const double total = std::stod(payload["total"].get<std::string>());
    invoice.lines = Json::array();
    invoice.lines.push_back({{"debit", sales ? total : 0.0}, {"credit", sales ? 0.0 : total}});
    for (const Json& line : payload["lines"]) {
        const double amount = std::stod(line["amount"].get<std::string>());
        invoice.lines.push_back({{"debit", sales ? 0.0 : amount}, {"credit", sales ? amount : 0.0}});
    }
    return invoice;
}

} // namespace

// Leaves company.booked alone, so the caller has to erase that mark itself.
void Service::removeFromBooks(Company& company, const std::string& guid) {
    Firm& own = state.firms[company.firm];
    const std::string tag = tagOf(guid);
    std::erase_if(own.entries,
                  [&](const PartyEntry& each) { return each.description.find(tag) != std::string::npos; });
    std::erase_if(own.invoices, [&](const Invoice& each) { return each.originGuid == guid; });
}

// Between the proposal and its approval other receipts may have settled the invoice, or a removal taken
// it off the books; what was made from this same voucher is replaced, so it does not count.
std::optional<std::string> Service::allocationProblem(const StagedEntry& entry) const {
    const Firm& own = state.firms[caller.firmIndex];
    const Json& notes = entry.payload.value("notes", Json::object());
    const std::string kind = entry.kind == "Receipt" ? "sales" : "purchase";
    const std::string tag = tagOf(entry.guid);
    for (const Json& allocation : notes.value("allocations", Json::array())) {
        const std::int64_t invoiceId = allocation["invoiceId"];
        const auto invoice = std::find_if(own.invoices.begin(), own.invoices.end(), [&](const Invoice& each) {
            return each.id == invoiceId && each.kind == kind;
        });
        if (invoice == own.invoices.end()) {
            return "Invoice " + std::to_string(invoiceId) + " is no longer on the books";
        }
        double settled = 0;
        for (const PartyEntry& other : own.entries) {
            if (other.description.find(tag) != std::string::npos || !other.notes.is_object()) {
                continue;
            }
            for (const Json& earlier : other.notes.value("allocations", Json::array())) {
                if (looseInteger(earlier.value("invoiceId", Json())) == invoiceId) {
                    settled += looseNumber(earlier.value("amount", Json())).value_or(0);
                }
            }
        }
        // With a total of 1000 and 600 settled by other entries, 400 is open: an allocation of
        // 400.004 passes the margin below, one of 400.01 does not.
        const double open = invoiceTotal(*invoice) - settled;
        if (allocation["amount"].get<double>() > open + 0.005) {
            return "Invoice " + invoice->number + " has only " + money(std::max(open, 0.0)) + " open";
        }
    }
    return std::nullopt;
}

void Service::applyApproved(StagedEntry& entry, std::string& message) {
    const Json& payload = entry.payload;
    Firm& own = firm();
    Company& company = ownCompany(entry.companyId);
    const bool movement = entry.kind == "Receipt" || entry.kind == "Payment";
    if (entry.action == "post" && movement) {
        if (const std::optional<std::string> problem = allocationProblem(entry)) {
            entry.status = "Failed";
            message = *problem;
            entry.resultMsg = message;
            return;
        }
    }
    // Worked out before the mark is erased below, since the closing message still needs to know
    // that an earlier posting was there.
    const bool replacing = entry.action == "post" && company.booked.contains(entry.guid);
    if (entry.action == "void" || replacing) {
        removeFromBooks(company, entry.guid);
        company.booked.erase(entry.guid);
    }
    if (entry.action == "void") {
        if (const Json* record = company.vouchers.find(entry.guid)) {
            company.removedAt[entry.guid] = (*record)["alterId"].get<std::int64_t>();
        }
        for (StagedEntry* waiting : stagedFor(company.id, entry.guid)) {
            // Posts still waiting or failed are closed, as approving one later would put the
            // voucher back on the books; applied ones keep their status.
            if (waiting->action == "post" && (waiting->status == "Pending" || waiting->status == "Failed")) {
                waiting->status = "Rejected";
                waiting->resultMsg = "Withdrawn: its removal was approved";
            }
        }
        message = "Removed the entry made from " + entry.kind + " " + payload.value("number", std::string());
    } else if (entry.action == "contact") {
        // partyContact stored the contact when it staged this entry, so nothing is left to write.
        message = "Contact saved";
    } else if (entry.action == "details") {
        // The two keys erased here were added for the staged entry alone. Left in, they would make
        // partyDetails see a difference when the same details were sent again.
        Json details = payload;
        details.erase("name");
        details.erase("ledgerGuid");
        company.details.put(entry.guid, details);
        message = "Details saved";
    } else if (entry.kind == "Sales" || entry.kind == "Purchase") {
        own.invoices.push_back(invoiceFrom(entry, newId()));
        message = "Posted as invoice " + own.invoices.back().number;
    } else if (movement) {
        PartyEntry posted;
        posted.lineId = newId();
        posted.entryId = newId();
        posted.kind = entry.kind == "Receipt" ? "receipt" : "payment";
        posted.partyId = payload["partyId"];
        posted.date = payload["date"];
        posted.amount = std::stod(payload["amount"].get<std::string>());
        // removeFromBooks and allocationProblem search the description for this tag; without it
        // they could not tell which voucher the entry came from.
        posted.description = payload.value("narration", std::string()) + " " + tagOf(entry.guid);
        posted.notes = payload.value("notes", Json{{"allocations", Json::array()}});
        own.entries.push_back(posted);
        message = "Posted as " + posted.kind + " " + std::to_string(posted.entryId);
    } else {
        // No row is kept for the other kinds; an id is drawn for the message.
        message = "Posted as journal entry " + std::to_string(newId());
    }
    if (entry.action == "post") {
        company.booked[entry.guid] = entry.id;
        if (replacing) {
            message += ", in place of the earlier version";
        }
    }
    entry.status = "Applied";
    entry.resultMsg = message;
}

} // namespace kovrasim
