/*
 * Turns the agent's Tally structures into the JSON objects that the upserts send, and the upsert
 * kinds and run statuses into the words used in paths, body keys and the closing of a run. The
 * record builders share no state: each fills a new object from its arguments. Json keeps insertion
 * order, so the order of the assignments below is the order of the keys on the wire.
 */
#include "api/kovra_records.h"

#include "common/calendar.h"

using kovra_json::jsonText;

namespace {

// A default-built Json is null, so an absent value keeps its key in the record. Empty text counts
// as present and goes out as "".
Json textOrNull(const std::optional<QString>& value) {
    return value ? jsonText(*value) : Json();
}

} // namespace

QString pathWord(UpsertKind kind) {
    switch (kind) {
    case UpsertKind::group:
        return QStringLiteral("group");
    case UpsertKind::ledger:
        return QStringLiteral("ledger");
    case UpsertKind::voucher:
        return QStringLiteral("voucher");
    }
    // Reached only by a value outside the enumerators; arrayKey would then give a bare "s".
    return {};
}

QString arrayKey(UpsertKind kind) {
    return pathWord(kind) + QLatin1Char('s');
}

QString runStatusText(RunStatus status) {
    switch (status) {
    case RunStatus::success:
        return QStringLiteral("success");
    case RunStatus::partial:
        return QStringLiteral("partial");
    case RunStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

namespace kovra_records {

Json group(const TallyGroup& group, const QString& nature) {
    Json record = Json::object();
    record["guid"] = jsonText(group.guid);
    record["name"] = jsonText(group.name);
    record["nature"] = jsonText(nature);
    record["parent"] = jsonText(group.parent);
    record["alterId"] = group.alterId;
    return record;
}

Json ledger(const TallyLedger& ledger, const QString& serviceGroup, LedgerParty party) {
    Json record = Json::object();
    record["guid"] = jsonText(ledger.guid);
    record["name"] = jsonText(ledger.name);
    record["group"] = jsonText(serviceGroup);
    // The test is for presence, not for the amount: a balance of zero is still sent, and null
    // means that there is none.
    record["openingBalance"] = ledger.openingBalance ? Json(*ledger.openingBalance) : Json();
    record["gstin"] = textOrNull(ledger.gstin);
    record["pan"] = textOrNull(ledger.pan);
    record["alterId"] = ledger.alterId;
    // A customer passes this test and the next, a supplier only the next. For anyone but a
    // customer the key is left out rather than sent as false.
    if (party == LedgerParty::customer) {
        record["isClient"] = true;
    }
    if (party != LedgerParty::none) {
        record["phone"] = textOrNull(ledger.phone);
        record["email"] = textOrNull(ledger.email);
    }
    return record;
}

Json voucher(const TallyVoucher& voucher) {
    // Starting from an explicit array makes a voucher without lines send [] instead of null.
    Json lines = Json::array();
    for (const VoucherLine& line : voucher.lines) {
        lines.push_back(line.toJson());
    }
    Json record = Json::object();
    record["guid"] = jsonText(voucher.guid);
    record["alterId"] = voucher.alterId;
    record["date"] = jsonText(calendar::dashed(voucher.date));
    record["type"] = jsonText(voucher.type);
    record["number"] = jsonText(voucher.number);
    record["narration"] = jsonText(voucher.narration);
    record["lines"] = std::move(lines);
    return record;
}

Json stockItem(const TallyLedger& item, const QString& serviceGroup) {
    Json record = Json::object();
    record["guid"] = jsonText(item.guid);
    record["name"] = jsonText(item.name);
    record["group"] = jsonText(serviceGroup);
    record["alterId"] = item.alterId;
    return record;
}

} // namespace kovra_records
