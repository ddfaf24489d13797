/*
 * Turns Tally's records into JSON objects, one function for each kind of record. The helpers text,
 * date and number settle how a single value is written, and the record functions put those values
 * together. ordered_json keeps keys in the order they are first assigned, so the order of the
 * assignments below is the order in the printed output, and moving one changes what readers see.
 */
#include "record_json.h"

#include "common/calendar.h"

namespace record_json {

using Json = nlohmann::ordered_json;

Json text(const QString& value) {
    return value.toStdString();
}

// An absent text becomes null while a present but empty one stays "", so a reader can tell them
// apart.
Json text(const std::optional<QString>& value) {
    return value ? Json(value->toStdString()) : Json(nullptr);
}

namespace {

Json date(const std::optional<QDate>& value) {
    return value ? Json(calendar::dashed(*value).toStdString()) : Json(nullptr);
}

Json number(const std::optional<double>& value) {
    // Both sides are made Json because a double and nullptr have no common type for the
    // conditional.
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json company(const TallyCompany& company) {
    Json object;
    object["name"] = text(company.name);
    object["guid"] = text(company.guid);
    object["startingFrom"] = date(company.startingFrom);
    object["booksFrom"] = date(company.booksFrom);
    object["endingAt"] = date(company.endingAt);
    // This value and the two after it come from the company's methods, not from plain fields.
    object["fyEnd"] = date(company.fyEnd());
    object["syncTo"] = date(company.syncTo());
    object["financialYear"] = text(company.financialYear());
    return object;
}

Json group(const TallyGroup& group) {
    Json object;
    object["guid"] = text(group.guid);
    object["name"] = text(group.name);
    object["parent"] = text(group.parent);
    object["alterId"] = group.alterId;
    return object;
}

Json ledger(const TallyLedger& ledger) {
    Json object;
    object["guid"] = text(ledger.guid);
    object["name"] = text(ledger.name);
    object["parent"] = text(ledger.parent);
    object["openingBalance"] = number(ledger.openingBalance);
    object["gstin"] = text(ledger.gstin);
    object["pan"] = text(ledger.pan);
    object["phone"] = text(ledger.phone);
    object["email"] = text(ledger.email);
    object["address"] = text(ledger.address);
    object["pincode"] = text(ledger.pincode);
    object["alterId"] = ledger.alterId;
    return object;
}

Json voucher(const TallyVoucher& voucher) {
    // Made an array from the start, since a default Json is null: a voucher without lines gives
    // [].
    Json lines = Json::array();
    for (const VoucherLine& line : voucher.lines) {
        lines.push_back(line.toJson());
    }
    Json stock = Json::array();
    for (const StockLine& line : voucher.stock) {
        Json entry;
        entry["item"] = text(line.item);
        entry["ledger"] = text(line.ledger);
        entry["quantity"] = line.quantity;
        entry["unit"] = text(line.unit);
        entry["rate"] = line.rate;
        entry["amount"] = line.amount;
        stock.push_back(std::move(entry));
    }
    // An object for the same reason, so that no bills give {}. Bill names are the keys, and a name
    // met twice would keep the later amount.
    Json bills = Json::object();
    for (const auto& [name, amount] : voucher.againstBills.entries()) {
        bills[name.toStdString()] = amount;
    }
    Json object;
    object["guid"] = text(voucher.guid);
    object["alterId"] = voucher.alterId;
    object["date"] = date(voucher.date);
    object["type"] = text(voucher.type);
    object["number"] = text(voucher.number);
    object["narration"] = text(voucher.narration);
    object["lines"] = std::move(lines);
    object["stock"] = std::move(stock);
    object["reference"] = text(voucher.reference);
    object["newBill"] = text(voucher.newBill);
    object["isCancelled"] = voucher.isCancelled;
    object["isOptional"] = voucher.isOptional;
    object["masterId"] = voucher.masterId;
    object["againstBills"] = std::move(bills);
    return object;
}

} // namespace record_json
