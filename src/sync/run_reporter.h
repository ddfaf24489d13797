#pragma once

#include "api/kovra_json.h"
#include "api/kovra_records.h"
#include "common/task.h"
#include "sync/run_report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class KovraApi;

// What the service did with a list of pushed records. A record that no verdict names has not arrived: it
// counts as failed, and its AlterID is kept so that the run's high-water mark stays below it.
struct PushOutcome {
    bool clientsAnswered = false;
    qint64 failed = 0;
    qint64 ok = 0;
    // The lowest AlterID among the records that the service left without a verdict.
    std::optional<qint64> lowestUnanswered{};

    PushOutcome& operator+=(const PushOutcome& more);
    bool operator==(const PushOutcome&) const = default;
};

// The records of one push and how they go out: cut into batches of batchSize in order, each batch made
// just before it is sent, with up to inFlight batches sent before the first of them is answered.
struct PushPlan {
    UpsertKind kind = UpsertKind::group;
    qint64 companyId = 0;
    qint64 runId = 0;
    qsizetype count = 0;
    qsizetype batchSize = 1;
    int inFlight = 1;
    // The records from index first up to (not including) end.
    std::function<QList<Json>(qsizetype first, qsizetype end)> records;
    // Told the outcome of each batch once it is judged, in the order of the batches; may be empty.
    std::function<void(const PushOutcome&)> judged{};
    // Told once, when at least underWayAfter batches have gone out (after the group they went with); may
    // be empty.
    std::function<void()> underWay{};
    qsizetype underWayAfter = 1;
};

// The sentence for the user that says why a run stopped: time-outs, unreadable replies and network
// failures in plain words, the service's own message for its refusals, otherwise the failure's text.
[[nodiscard]] QString plainReason(const std::exception& failure);

// The run's shared bookkeeping: its error count, its problem list (the first 200 sentences), the last note
// of a stager, the open-company check, and the batched upserts whose verdicts feed all of these.
class RunReporter final : public RunReport {
public:
    static constexpr qsizetype problemLimit = 200;

    using LogLine = std::function<void(const QString&)>;
    using OpenCheck = std::function<Task<bool>()>;

    // The company name is what a CompanyShut carries when the open check answers false.
    RunReporter(KovraApi& api, LogLine log, OpenCheck companyOpen, QString companyName);

    void log(const QString& line) override;
    void problem(const QString& text) override;

    // The run number that skips report their errors against.
    void setRunId(qint64 id) { run = id; }
    [[nodiscard]] qint64 runId() const { return run; }

    void addErrors(qint64 count) { errorCount += count; }
    [[nodiscard]] qint64 errors() const { return errorCount; }
    [[nodiscard]] const QStringList& problems() const { return problemList; }

    // A log line or note kept back while notes are held.
    struct HeldLine {
        QString text;
        bool isNote = false;
    };

    // The note function of the stagers: logs the line and keeps it as the last note.
    void tap(const QString& text);
    // While into is set, log lines and notes are kept there in order instead of told, so that the work on
    // one voucher can be told after that of the vouchers before it; null tells them again as they come.
    void holdLines(QList<HeldLine>* into) { held = into; }
    // Tells lines kept back, in their order, as they would have been told.
    void tell(const QList<HeldLine>& lines);
    void clearLastNote() { note.clear(); }
    [[nodiscard]] const QString& lastNote() const { return note; }

    // Completes while the company is open in Tally; throws CompanyShut when it is not. A failure of the
    // check itself passes on.
    [[nodiscard]] Task<> checkOpen();

    // Upserts the records in batches of batchSize, one at a time, checking that the company is open before
    // each batch. Rejections and records left without a verdict are logged and recorded as problems; a
    // failed upsert passes on, earlier batches stay sent.
    [[nodiscard]] Task<PushOutcome> push(UpsertKind kind, qint64 companyId, qint64 runId, QList<Json> records,
                                         qsizetype batchSize);
    // The same with up to plan.inFlight batches under way, checking that the company is open before each
    // group of inFlight batches. Whatever order the answers come in, the batches are judged in the order
    // they were cut, so that the counts, problems and log lines are those of sending one at a time. When an
    // upsert fails, the batches sent after it are waited for and left unjudged, and the failure passes on;
    // when an open check fails, the batches already sent are waited for and judged first.
    [[nodiscard]] Task<PushOutcome> push(PushPlan plan);

    // Refuses one record: counted as an error, recorded, logged and reported to the service. A failure of
    // the report passes on.
    [[nodiscard]] Task<> skip(QString entityType, std::optional<QString> guid, QString text);

private:
    void judge(UpsertKind kind, const QList<Json>& batch, const QList<UpsertResult>& verdicts,
               PushOutcome& outcome);
    // Counts a record that no verdict named as failed, tells it, and keeps its AlterID.
    void unanswered(UpsertKind kind, const Json& record, PushOutcome& outcome);

    KovraApi& api;
    LogLine logLine;
    OpenCheck companyOpen;
    QString companyName;
    qint64 run = 0;
    qint64 errorCount = 0;
    QStringList problemList;
    QString note;
    QList<HeldLine>* held = nullptr;
};
