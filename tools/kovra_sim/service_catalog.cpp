/*
 * Answers the calls that list what the caller's firm holds, from account groups to invoices and
 * branches. A handler reads its request fields, picks the matching records and, except for
 * branches, passes them through a RowWriter built from the firm's reply shape, so two firms can
 * answer the same call in different forms. The handlers reach the firm through firm(), which
 * depends on the caller set by the session check, so that check has to come first. They take no
 * lock themselves and count on the public operation around them to hold it; setReplyShape locks
 * for itself.
 */
#include "service.h"

namespace kovrasim {

namespace {

// The fallback is static because a reference to it is returned; a local object would be gone by
// the time the caller reads it. A firm with no shape set for the endpoint gets this default.
const ReplyShape& shapeOf(const Firm& firm, const std::string& endpoint) {
    static const ReplyShape plain;
    const auto found = firm.replyShapes.find(endpoint);
    return found == firm.replyShapes.end() ? plain : found->second;
}

// The firm's loose numbers apply here even when the endpoint has no shape of its own.
RowWriter writerFor(const Firm& firm, const std::string& endpoint) {
    return RowWriter(shapeOf(firm, endpoint), firm.looseNumbers);
}

} // namespace

void Service::setReplyShape(const std::string& firmName, const std::string& endpoint, ReplyShape shape) {
    const std::lock_guard guard(lock);
    for (Firm& each : state.firms) {
        if (each.name == firmName) {
            // The check comes before operator[] so that an endpoint it refuses by throwing leaves
            // no entry in the map.
            checkShapedEndpoint(endpoint);
            each.replyShapes[endpoint] = std::move(shape);
            return;
        }
    }
    throw Refusal("Unknown firm " + firmName);
}

Json Service::groupList(const RequestFields& request) {
    const std::int64_t accountId = request.integer("accountId");
    // The field carries the firm's billing account id, not the id of an account such as
    // accountList returns.
    if (accountId != firm().billingAccountId) {
        throw Refusal("Billing account " + std::to_string(accountId) + " is not yours");
    }
    const RowWriter write = writerFor(firm(), "groups");
    Json out = Json::array();
    for (const AccountGroup& group : firm().accountGroups) {
        // A group without a nature is still listed, with null in that place.
        out.push_back(write.finish({{"account_group_id", write.id(group.id)},
                                    {"group_name", group.name},
                                    {"nature", group.nature ? Json(*group.nature) : Json()}}));
    }
    return rows(out);
}

Json Service::accountList(const RequestFields& request) {
    const Json& groupIds = request.array("accountGroupId");
    const RowWriter write = writerFor(firm(), "accounts");
    Json out = Json::array();
    // Accounts come out in the order of the requested group ids. An id asked for twice lists its
    // accounts twice, an id of no group adds nothing, and an empty array gives an empty list.
    for (const Json& id : groupIds) {
        if (!id.is_number_integer()) {
            badField("accountGroupId", "an array of integers");
        }
        for (const Account& account : firm().accounts.all()) {
            if (account.groupId == id.get<std::int64_t>()) {
                out.push_back(write.finish({{"account_id", write.id(account.id)},
                                            {"account_name", account.name},
                                            {"account_group_id", write.id(account.groupId)}}));
            }
        }
    }
    return rows(out);
}

Json Service::catalog(const std::string& nature) {
    const RowWriter write = writerFor(firm(), "catalog");
    Json out = Json::array();
    for (const AccountGroup& group : firm().accountGroups) {
        // The nature is optional, and an empty optional equals no string, so a group without one
        // is in neither the sales nor the purchase catalog.
        if (group.nature != nature) {
            continue;
        }
        for (const Account& account : firm().accounts.all()) {
            if (account.groupId == group.id) {
                out.push_back(write.finish({{"account_id", write.id(account.id)},
                                            {"account_name", account.name},
                                            {"group_name", group.name}}));
            }
        }
    }
    return rows(out);
}

Json Service::salesCatalog(const RequestFields&) {
    return catalog("Income");
}

Json Service::purchaseCatalog(const RequestFields&) {
    return catalog("Expenses");
}

Json Service::partyEntries(const RequestFields& request, const std::string& kind,
                           const std::string& partyKey) {
    // partyKey is the name of the request field to read, idClient for receipts and idVendor for
    // payments; the id found there is matched against the entry's partyId.
    const std::int64_t partyId = request.integer(partyKey);
    // The field has to be present, but the loop below filters on kind and party alone.
    if (!request.has("date")) {
        throw Refusal("Bad request: \"date\" is missing", 400);
    }
    const ReplyShape& shape = shapeOf(firm(), "entries");
    const RowWriter write(shape, firm().looseNumbers);
    Json out = Json::array();
    for (const PartyEntry& entry : firm().entries) {
        if (entry.kind != kind || entry.partyId != partyId) {
            continue;
        }
        Json row = {{"journal_entry_line_id", write.id(entry.lineId)},
                    {"journal_entry_id", write.id(entry.entryId)},
                    {"entry_date", entry.date},
                    {"amount", write.amount(entry.amount)},
                    {"description", entry.description}};
        if (!write.omits("notes")) {
            // Works on a copy, because the ids and amounts of the allocations are rewritten in the
            // firm's reply form and the stored notes must keep their own.
            Json notes = entry.notes;
            if (notes.contains("allocations")) {
                for (Json& allocation : notes["allocations"]) {
                    allocation["invoiceId"] = write.innerId(allocation["invoiceId"]);
                    allocation["amount"] = write.innerAmount(allocation["amount"]);
                }
            }
            // A key set on the entry itself wins over the one in the firm's shape, so a single
            // list can hold notes under different keys.
            row[entry.notesKey.value_or(shape.notesKey)] = write.object("notes", notes, entry.notesAsText);
        }
        out.push_back(write.finish(row));
    }
    return rows(out);
}

Json Service::receiptList(const RequestFields& request) {
    return partyEntries(request, "receipt", "idClient");
}

Json Service::paymentList(const RequestFields& request) {
    return partyEntries(request, "payment", "idVendor");
}

// Gives one row for each line of an invoice, not one for each invoice: an invoice with three lines
// yields three rows that share the same journal_entry_id, number and date and differ in their
// debit and credit amounts. An invoice without lines does not appear.
Json Service::invoiceRows(const RequestFields& request, const std::string& kind) {
    const std::string from = request.text("fromDate");
    const std::string to = request.text("toDate");
    const std::optional<std::string> search = request.textOrNull("searchStr");
    // The dates are later compared as plain text, which matches calendar order only in the
    // yyyy-MM-dd form, so any other form has to be refused here.
    if (!isIsoDate(from) || !isIsoDate(to)) {
        throw Refusal("Bad request: \"fromDate\" and \"toDate\" must be dates written yyyy-MM-dd", 400);
    }
    const RowWriter write = writerFor(firm(), "invoices");
    Json out = Json::array();
    for (const Invoice& invoice : firm().invoices) {
        // Both ends of the window are included, so the same date in both fields gives that one
        // day. A window that ends before it starts matches nothing and gives an empty list.
        if (invoice.kind != kind || invoice.date < from || invoice.date > to) {
            continue;
        }
        // The search matches any part of the number, with case significant: "12" finds "INV-0012".
        // A null or empty search filters nothing.
        if (search && !search->empty() && invoice.number.find(*search) == std::string::npos) {
            continue;
        }
        // Copied so that the party ids can be rewritten for the reply without touching the
        // invoice. A description that is not an object has no party ids to rewrite and keeps its
        // value.
        Json description = invoice.description;
        for (const char* party : {"clientId", "vendorId"}) {
            if (description.is_object() && description.contains(party)) {
                description[party] = write.innerId(description[party]);
            }
        }
        for (const Json& line : invoice.lines) {
            // A line that lacks a debit or a credit reports that side as zero.
            out.push_back(write.finish({{"journal_entry_id", write.id(invoice.id)},
                                        {"journal_entry_number", invoice.number},
                                        {"entry_date", invoice.date},
                                        {"debit_amount", write.amount(line.value("debit", 0.0))},
                                        {"credit_amount", write.amount(line.value("credit", 0.0))},
                                        {"je_description", write.object("je_description", description,
                                                                        invoice.descriptionAsText)}}));
        }
    }
    return rows(out);
}

Json Service::salesInvoices(const RequestFields& request) {
    return invoiceRows(request, "sales");
}

Json Service::purchaseInvoices(const RequestFields& request) {
    return invoiceRows(request, "purchase");
}

// The rows go out as the firm holds them, whatever names and marks they use; the list's place in the
// reply is the firm's shape of the branch list.
Json Service::branchList(const RequestFields&) {
    const Firm& own = firm();
    const std::string& list = shapeOf(own, "branches").list;
    if (list == "array") {
        return own.branches;
    }
    if (list == "branches") {
        // The rs0 member is there but null, so a reader that looks for the rows under that name
        // finds none and must go on to branches.
        return {{"rs0", nullptr}, {"branches", own.branches}};
    }
    if (list == "named") {
        return {{"count", own.branches.size()}, {"list", own.branches}};
    }
    // Any list value not matched above ends here, with the rows under rs0, instead of being
    // refused.
    return {{"rs0", own.branches}};
}

} // namespace kovrasim
