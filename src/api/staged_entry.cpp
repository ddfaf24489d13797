/*
 * Reads the service's loosely typed rows into StagedEntry and the named backfill counts into
 * integers. fromRow looks up each field by name and falls back to empty text, absence or an empty
 * object, so one bad field does not lose the entry.
 */
#include "api/staged_entry.h"

using kovra_json::member;
using kovra_json::optionalText;

namespace {

QString textOrEmpty(const Json& value) {
    return optionalText(value).value_or(QString());
}

Json payloadOf(const Json& value) {
    if (value.is_object()) {
        return value;
    }
    // A payload may arrive as JSON inside a text. Text that is not a well-formed object gives {},
    // as do null, numbers and arrays.
    if (value.is_string()) {
        const std::string& held = value.get_ref<const std::string&>();
        if (auto parsed = kovra_json::parseObject(QByteArrayView(held.data(), qsizetype(held.size())))) {
            return std::move(*parsed);
        }
    }
    return Json::object();
}

} // namespace

StagedEntry StagedEntry::fromRow(const Json& row) {
    StagedEntry entry;
    entry.stageId = member(row, "stage_id");
    // Parsed from the stored stageId, which must therefore be set first.
    entry.id = kovra_json::parsedInt(entry.stageId);
    entry.status = textOrEmpty(member(row, "stage_status"));
    entry.kind = textOrEmpty(member(row, "kind"));
    entry.action = textOrEmpty(member(row, "action"));
    entry.direction = textOrEmpty(member(row, "direction"));
    entry.summary = textOrEmpty(member(row, "summary"));
    entry.proposedAt = textOrEmpty(member(row, "proposed_at"));
    entry.warning = optionalText(member(row, "warning"));
    entry.resultMessage = optionalText(member(row, "result_msg"));
    entry.decisionNote = optionalText(member(row, "decision_note"));
    entry.message = optionalText(member(row, "message"));
    entry.payload = payloadOf(member(row, "payload"));
    return entry;
}

qint64 BackfillResult::count(std::string_view name) const {
    // A count sent as "12" gives 12.
    return kovra_json::parsedInt(member(counts, name)).value_or(0);
}
