#pragma once

#include "api/kovra_json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A staged entry as the service returns it from the list, pull and decide calls, read defensively: a
// missing or mistyped field gives empty text or absent, never a failure.
struct StagedEntry {
    Json stageId;             // exactly as the row carried it, for echoing back in a report
    std::optional<qint64> id; // the id as an integer; absent when it does not parse (not decidable)
    QString status;           // "Pending", "Approved", "Failed", "Applied", "Rejected"
    QString kind;             // "Journal", "Contra", "Sales", "Purchase", "Receipt", "Payment",
                              // "Client", "Vendor"
    QString action;           // "post", "void", "contact", "details"
    QString direction;        // "to_tally" for entries that go into Tally
    QString summary;
    QString proposedAt; // the service's time text
    std::optional<QString> warning;
    std::optional<QString> resultMessage;
    std::optional<QString> decisionNote;
    std::optional<QString> message; // only in the rows of a decision
    Json payload = Json::object();  // the proposal body; an object, or a text holding one, else empty

    [[nodiscard]] bool toTally() const { return direction == QLatin1String("to_tally"); }

    [[nodiscard]] static StagedEntry fromRow(const Json& row);
};

// One page of the staging list.
struct StageList {
    QMap<QString, qint64> counts;     // entries per status, over the whole list
    std::optional<qint64> nextCursor; // absent on the last page
    QList<Json> rows;
};

// The company's waiting entries.
struct StageCounts {
    qint64 approved = 0;
    qint64 pending = 0;

    bool operator==(const StageCounts&) const = default;
};

enum class StageDecision { approve, reject };

// The outcome of writing one pulled entry into Tally, reported back so that it leaves the queue.
struct StageReport {
    qint64 companyId = 0;
    QString companyGuid;
    Json stageId;    // the pulled row's "stage_id" as it came
    bool ok = false; // written into Tally
    std::optional<QString> tallyGuid;
    std::optional<qint64> alterId;
    std::optional<QString> message; // why Tally refused it; sent cut to 255 characters and bytes
};

enum class BackfillMode { count, apply };

// Entries synced before staging existed, counted or linked.
struct BackfillResult {
    Json counts = Json::object(); // "candidates", "duplicate", "conflict" before linking, "linked" after
    QList<Json> rows;

    // A named count; a missing one, or one that is not a number or digits, is 0.
    [[nodiscard]] qint64 count(std::string_view name) const;
};
