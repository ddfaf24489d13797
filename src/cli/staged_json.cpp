/*
 * Builds the objects that the staged commands print: an entry of a list, the answer to a decision,
 * and the line that closes a page. Keys come out in the order they are set. What may be decided
 * and what counts as done is asked of stage_decisions, so the output follows the same rules as the
 * code that uses those functions.
 */
#include "staged_json.h"

#include "record_json.h"

#include "api/stage_decisions.h"

namespace staged_json {

using Json = nlohmann::ordered_json;
using record_json::text;
using stage_decisions::decidable;
using stage_decisions::notDone;

Json entry(const StagedEntry& entry) {
    Json object;
    object["stage_id"] = entry.stageId;
    object["stage_status"] = text(entry.status);
    object["kind"] = text(entry.kind);
    object["action"] = text(entry.action);
    object["direction"] = text(entry.direction);
    object["summary"] = text(entry.summary);
    object["proposed_at"] = text(entry.proposedAt);
    object["warning"] = text(entry.warning);
    object["result_msg"] = text(entry.resultMessage);
    object["decision_note"] = text(entry.decisionNote);
    object["payload"] = entry.payload;
    object["decidable"] = decidable(entry);
    return object;
}

Json decision(const StagedEntry& answer) {
    Json object;
    object["stage_id"] = answer.stageId;
    object["stage_status"] = text(answer.status);
    object["message"] = text(answer.message);
    object["done"] = !notDone(answer);
    return object;
}

Json paging(qint64 page, bool more, const QMap<QString, qint64>& counts) {
    // An object from the start, so that empty counts give {} and not null.
    Json perStatus = Json::object();
    for (auto each = counts.begin(); each != counts.end(); ++each) {
        perStatus[each.key().toStdString()] = each.value();
    }
    Json object;
    object["page"] = page;
    // Page 3 with more to come gives 4; without more it is null, which tells a script to stop.
    object["nextPage"] = more ? Json(page + 1) : Json(nullptr);
    object["counts"] = std::move(perStatus);
    return object;
}

} // namespace staged_json
