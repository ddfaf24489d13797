#include "service.h"

namespace kovrasim {

Json Service::groupList(const RequestFields& request) {
    const std::int64_t accountId = request.integer("accountId");
    if (accountId != firm().billingAccountId) {
        throw Refusal("Billing account " + std::to_string(accountId) + " is not yours");
    }
    Json out = Json::array();
    for (const AccountGroup& group : firm().accountGroups) {
        out.push_back({{"account_group_id", number(group.id)},
                       {"group_name", group.name},
                       {"nature", group.nature ? Json(*group.nature) : Json()}});
    }
    return rows(out);
}

Json Service::accountList(const RequestFields& request) {
    const Json& groupIds = request.array("accountGroupId");
    Json out = Json::array();
    for (const Json& id : groupIds) {
        if (!id.is_number_integer()) {
            badField("accountGroupId", "an array of integers");
        }
        for (const Account& account : firm().accounts.all()) {
            if (account.groupId == id.get<std::int64_t>()) {
                out.push_back({{"account_id", number(account.id)},
                               {"account_name", account.name},
                               {"account_group_id", number(account.groupId)}});
            }
        }
    }
    return rows(out);
}

Json Service::catalog(const std::string& nature) {
    Json out = Json::array();
    for (const AccountGroup& group : firm().accountGroups) {
        if (group.nature != nature) {
            continue;
        }
        for (const Account& account : firm().accounts.all()) {
            if (account.groupId == group.id) {
                out.push_back({{"account_id", number(account.id)},
                               {"account_name", account.name},
                               {"group_name", group.name}});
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
    const std::int64_t partyId = request.integer(partyKey);
    if (!request.has("date")) {
        throw Refusal("Bad request: \"date\" is missing", 400);
    }
    Json out = Json::array();
    for (const PartyEntry& entry : firm().entries) {
        if (entry.kind != kind || entry.partyId != partyId) {
            continue;
        }
        Json row = {{"journal_entry_line_id", number(entry.lineId)},
                    {"journal_entry_id", number(entry.entryId)},
                    {"entry_date", entry.date},
                    {"amount", money(entry.amount)},
                    {"description", entry.description}};
        row[entry.notesKey] = entry.notesAsText ? Json(entry.notes.dump()) : entry.notes;
        out.push_back(row);
    }
    return rows(out);
}

Json Service::receiptList(const RequestFields& request) {
    return partyEntries(request, "receipt", "idClient");
}

Json Service::paymentList(const RequestFields& request) {
    return partyEntries(request, "payment", "idVendor");
}

Json Service::invoiceRows(const RequestFields& request, const std::string& kind) {
    const std::string from = request.text("fromDate");
    const std::string to = request.text("toDate");
    const std::optional<std::string> search = request.textOrNull("searchStr");
    if (!isIsoDate(from) || !isIsoDate(to)) {
        throw Refusal("Bad request: \"fromDate\" and \"toDate\" must be dates written yyyy-MM-dd", 400);
    }
    Json out = Json::array();
    for (const Invoice& invoice : firm().invoices) {
        if (invoice.kind != kind || invoice.date < from || invoice.date > to) {
            continue;
        }
        if (search && !search->empty() && invoice.number.find(*search) == std::string::npos) {
            continue;
        }
        for (const Json& line : invoice.lines) {
            out.push_back({{"journal_entry_id", number(invoice.id)},
                           {"journal_entry_number", invoice.number},
                           {"entry_date", invoice.date},
                           {"debit_amount", money(line.value("debit", 0.0))},
                           {"credit_amount", money(line.value("credit", 0.0))},
                           {"je_description", invoice.descriptionAsText ? Json(invoice.description.dump())
                                                                        : invoice.description}});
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

// The branch list has come back in several shapes over the service's versions; a firm keeps one.
Json Service::branchList(const RequestFields&) {
    const Firm& own = firm();
    if (own.branchReply == "array") {
        return own.branches;
    }
    if (own.branchReply == "branches") {
        return {{"rs0", nullptr}, {"branches", own.branches}};
    }
    if (own.branchReply == "named") {
        return {{"count", own.branches.size()}, {"list", own.branches}};
    }
    return {{"rs0", own.branches}};
}

} // namespace kovrasim
