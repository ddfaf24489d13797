/*
 * Builds the bodies of the staging calls and of the linking of old entries, sends them, and turns
 * the replies into typed results. Body builders and readers do no waiting of their own; the calls
 * between them join one builder, one request and, where the reply matters, one reader. Replies
 * carry row sets under "rs0" and "rs1" and loose values under "data". Requests that must not be
 * repeated go out through postOnce or Delivery::atMostOnce, and the rest leave the delivery to the
 * default.
 */
#include "api/kovra_api.h"

#include "common/failures.h"
#include "common/text.h"

using kovra_json::jsonText;
using kovra_json::member;
using kovra_json::textOf;

namespace {

// Bounds characters and bytes alike, so a text whose characters take several bytes is cut before
// its 255th character.
constexpr qsizetype refusalLimit = 255;

// True for a JSON true or a number equal to 1; null, other numbers and the text "1" are false. The
// type is tested first because get<bool> throws on anything but a boolean.
bool isTrue(const Json& flag) {
    return (flag.is_boolean() && flag.get<bool>()) || (flag.is_number() && flag == 1);
}

} // namespace

// A second copy would propose the voucher twice.
Task<> KovraApi::stageAdd(Json proposal) {
    co_await postOnce(QStringLiteral("/account/tally/stage/add"), std::move(proposal));
}

Json KovraApi::stageListBody(qint64 companyId, const std::optional<qint64>& cursor,
                             const std::optional<QString>& status) {
    Json body = Json::object();
    body["companyId"] = companyId;
    // An absent status or cursor leaves its key out of the body instead of sending null.
    if (status) {
        body["status"] = jsonText(*status);
    }
    if (cursor) {
        body["cursor"] = *cursor;
    }
    return body;
}

// Takes the envelope by value so that the page's rows can be moved out of it once the counts and
// the cursor are read.
StageList KovraApi::readStageList(Json envelope) {
    const Json& data = member(envelope, "data");
    // A reply with null data is accepted and reads as a last page; data of another type, such as
    // an array, fails the call.
    if (!data.is_null() && !data.is_object()) {
        throw FormatFailure(QStringLiteral("The staging list came back without its data object"));
    }
    StageList list;
    // Rows that share a status add up: totals of 3 and 4 for "Pending" give 7. A status seen for
    // the first time starts from 0, which value() gives for a missing key.
    for (const Json& row : rows(envelope, "rs1")) {
        const QString status = textOf(member(row, "stage_status"));
        list.counts[status] =
            kovra_json::saturatingSum(list.counts.value(status), intOf(member(row, "total")));
    }
    // The cursor counts only under hasMore, so one sent along with the last page is ignored. If it
    // does not parse, nextCursor stays absent and paging ends there too.
    if (isTrue(member(data, "hasMore"))) {
        list.nextCursor = kovra_json::parsedInt(member(data, "nextCursor"));
    }
    // Must stay the last read: data refers into the envelope, which is given away here.
    list.rows = rows(std::move(envelope), "rs0");
    return list;
}

Task<StageList> KovraApi::stageList(qint64 companyId, std::optional<qint64> cursor,
                                    std::optional<QString> status) {
    Json envelope =
        co_await post(QStringLiteral("/account/tally/stage/list"), stageListBody(companyId, cursor, status));
    co_return readStageList(std::move(envelope));
}

Json KovraApi::stageCountsBody(qint64 companyId) {
    Json body = Json::object();
    body["companyId"] = companyId;
    // The totals per status cover the whole list whatever the page holds, so one row is enough to
    // ask for.
    body["limit"] = 1;
    return body;
}

// Sums the "rs1" totals of two statuses, matched exactly and by case; "Failed" or "pending" adds
// to neither. Without a matching row both counts stay 0.
StageCounts KovraApi::readStageCounts(const Json& envelope) {
    StageCounts counts;
    for (const Json& row : rows(envelope, "rs1")) {
        const Json& status = member(row, "stage_status");
        // get_ref throws when the value is not a string, so such a row is passed over first.
        if (!status.is_string()) {
            continue;
        }
        const qint64 total = intOf(member(row, "total"));
        if (status.get_ref<const std::string&>() == "Pending") {
            counts.pending = kovra_json::saturatingSum(counts.pending, total);
        } else if (status.get_ref<const std::string&>() == "Approved") {
            counts.approved = kovra_json::saturatingSum(counts.approved, total);
        }
    }
    return counts;
}

Task<StageCounts> KovraApi::stageCounts(qint64 companyId) {
    const Json envelope =
        co_await post(QStringLiteral("/account/tally/stage/list"), stageCountsBody(companyId));
    co_return readStageCounts(envelope);
}

Json KovraApi::stageDecideBody(qint64 companyId, const QList<qint64>& ids, StageDecision decision,
                               const QString& note) {
    Json idArray = Json::array();
    // The ids keep the caller's order and any duplicates; an empty list is sent as an empty array.
    for (const qint64 id : ids) {
        idArray.push_back(id);
    }
    Json body = Json::object();
    body["companyId"] = companyId;
    body["ids"] = std::move(idArray);
    // Everything but approve is sent as "reject", so a further StageDecision value would need its
    // own word here.
    body["decision"] = decision == StageDecision::approve ? "approve" : "reject";
    const QString trimmedNote = note.trimmed();
    // A note of nothing but spaces counts as no note.
    if (!trimmedNote.isEmpty()) {
        body["note"] = jsonText(trimmedNote);
    }
    return body;
}

// A second copy would meet entries already decided, and answer for those instead.
Task<QList<Json>> KovraApi::stageDecide(qint64 companyId, QList<qint64> ids, StageDecision decision,
                                        QString note) {
    // Not a coroutine itself: the body takes its own copies of the parameters, and the task of
    // postForRows is handed straight to the caller.
    return postForRows(QStringLiteral("/account/tally/stage/decide"),
                       stageDecideBody(companyId, ids, decision, note), Delivery::atMostOnce);
}

Json KovraApi::stagePullBody(qint64 companyId, const QString& companyGuid) {
    Json body = Json::object();
    body["companyId"] = companyId;
    body["companyGuid"] = jsonText(companyGuid);
    body["limit"] = 100;
    return body;
}

Task<QList<Json>> KovraApi::stagePull(qint64 companyId, QString companyGuid) {
    return postForRows(QStringLiteral("/account/tally/stage/pull"), stagePullBody(companyId, companyGuid));
}

Json KovraApi::stageScanBody(qint64 companyId, const std::optional<QDate>& from,
                             const std::optional<QDate>& to) {
    Json body = Json::object();
    body["companyId"] = companyId;
    // Both keys are sent even when a date is absent; dateOnly decides what stands for it.
    body["from"] = jsonText(dateOnly(from));
    body["to"] = jsonText(dateOnly(to));
    return body;
}

Task<> KovraApi::stageScan(qint64 companyId, std::optional<QDate> from, std::optional<QDate> to) {
    co_await post(QStringLiteral("/account/tally/stage/scan"), stageScanBody(companyId, from, to));
}

Json KovraApi::stageReportBody(const StageReport& report) {
    Json body = Json::object();
    body["companyId"] = report.companyId;
    body["companyGuid"] = jsonText(report.companyGuid);
    // Echoed with the JSON type it was pulled with: 7 stays a number and "7" stays a text.
    body["stageId"] = report.stageId;
    body["ok"] = report.ok;
    if (report.tallyGuid) {
        body["tallyGuid"] = jsonText(*report.tallyGuid);
    }
    if (report.alterId) {
        body["alterId"] = *report.alterId;
    }
    if (report.message) {
        body["message"] = jsonText(text::fittedForService(*report.message, refusalLimit));
    }
    return body;
}

// A second copy would report on an entry that the first one already took out of the queue.
Task<> KovraApi::stageReport(StageReport report) {
    co_await postOnce(QStringLiteral("/account/tally/stage/report"), stageReportBody(report));
}

Json KovraApi::backfillBody(qint64 companyId, BackfillMode mode) {
    Json body = Json::object();
    body["companyId"] = companyId;
    body["apply"] = mode == BackfillMode::apply;
    return body;
}

BackfillResult KovraApi::readBackfill(Json envelope) {
    BackfillResult result;
    // The row is copied because first points into the envelope, which is moved from below. Without
    // a row counts stays an empty object, whose named counts read as 0.
    if (const Json* first = kovra_json::firstRow(envelope, "rs0")) {
        result.counts = *first;
    }
    result.rows = rows(std::move(envelope), "rs1");
    return result;
}

// Counting may be asked again; a second linking would answer with nothing left to link.
Task<BackfillResult> KovraApi::backfill(qint64 companyId, BackfillMode mode) {
    const Delivery delivery = mode == BackfillMode::apply ? Delivery::atMostOnce : Delivery::repeatable;
    Json envelope = co_await post(QStringLiteral("/account/tally/link/backfill"),
                                  backfillBody(companyId, mode), serviceLimit, replyMaxBytes, delivery);
    co_return readBackfill(std::move(envelope));
}
