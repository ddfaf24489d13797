/*
 * Sends records to the service in batches and turns its verdicts into counts, problems and log
 * lines. push() keeps a queue of upserts under way and always awaits the oldest, so the results do
 * not depend on which answer arrives first; judge() matches verdicts to records by GUID and passes
 * the rest to unanswered(). Lines go through log() and tap(), which divert them while a holding
 * list is set. push() leaves errorCount alone and returns its failures in the PushOutcome, whereas
 * skip() counts its error itself.
 */
#include "sync/run_reporter.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "common/text.h"
#include "sync/run_progress.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <utility>

using kovra_json::member;
using kovra_json::optionalText;

QString plainReason(const std::exception& failure) {
    // The first cast that succeeds decides the wording, so a type derived from another one tested
    // here has to come before it.
    if (dynamic_cast<const TimeoutFailure*>(&failure)) {
        return QStringLiteral("Tally or Kovra did not answer in time");
    }
    if (dynamic_cast<const ParseFailure*>(&failure) || dynamic_cast<const FormatFailure*>(&failure)) {
        return QStringLiteral("a reply could not be read (%1)").arg(failureText(failure));
    }
    if (dynamic_cast<const NetworkFailure*>(&failure)) {
        return QStringLiteral("the connection failed (%1)").arg(failureText(failure));
    }
    return failureText(failure);
}

RunReporter::RunReporter(KovraApi& api, LogLine log, OpenCheck companyOpen, QString companyName)
    : api(api)
    , logLine(std::move(log))
    , companyOpen(std::move(companyOpen))
    , companyName(std::move(companyName)) {}

void RunReporter::log(const QString& line) {
    if (held) {
        held->append({line, false});
        return;
    }
    if (logLine) {
        logLine(line);
    }
}

void RunReporter::problem(const QString& text) {
    // Only the sentence is dropped at the limit; failures are counted elsewhere and go on
    // counting.
    if (problemList.size() < problemLimit) {
        problemList.append(text::oneLine(text));
    }
}

void RunReporter::tap(const QString& text) {
    if (held) {
        // The last note stays as it was until tell() passes this one on, so lastNote() does not
        // run ahead of the vouchers still waiting their turn.
        held->append({text, true});
        return;
    }
    note = text;
    log(text);
}

// Holding has to be switched off first: while a list is set, tap() and log() would append these
// lines to it instead of telling them.
void RunReporter::tell(const QList<HeldLine>& lines) {
    for (const HeldLine& line : lines) {
        if (line.isNote) {
            tap(line.text);
        } else {
            log(line.text);
        }
    }
}

PushOutcome& PushOutcome::operator+=(const PushOutcome& more) {
    clientsAnswered = clientsAnswered || more.clientsAnswered;
    failed += more.failed;
    ok += more.ok;
    lowestUnanswered = lowerAlterId(lowestUnanswered, more.lowestUnanswered);
    return *this;
}

Task<> RunReporter::checkOpen() {
    const bool open = co_await companyOpen();
    if (!open) {
        throw CompanyShut(companyName);
    }
}

Task<PushOutcome> RunReporter::push(UpsertKind kind, qint64 companyId, qint64 runId, QList<Json> records,
                                    qsizetype batchSize) {
    // Taken before the records are moved into the lambda below.
    const qsizetype count = records.size();
    PushPlan plan{
        .kind = kind,
        .companyId = companyId,
        .runId = runId,
        .count = count,
        .batchSize = batchSize,
        .inFlight = 1,
        .records = [records = std::move(records)](qsizetype first,
                                                  qsizetype end) { return records.mid(first, end - first); },
    };
    PushOutcome outcome = co_await push(std::move(plan));
    co_return outcome;
}

Task<PushOutcome> RunReporter::push(PushPlan plan) {
    // A batch under way: its records, kept to be judged, and the upsert that carries them.
    struct Sent {
        QList<Json> records;
        Task<QList<UpsertResult>> verdicts;
    };
    PushOutcome outcome;
    // A step of zero would never advance next, and the loop would not end.
    const qsizetype step = std::max<qsizetype>(plan.batchSize, 1);
    const qsizetype group = std::max(plan.inFlight, 1);
    std::deque<Sent> sent;
    qsizetype next = 0;
    qsizetype started = 0;
    std::exception_ptr failure;
    // Once an upsert has failed, nothing after it counts: sending one at a time would never have sent it.
    bool judging = true;
    while (true) {
        // Tops the queue up to group batches. With 250 records, a batch size of 100 and two in
        // flight, records 0 to 99 and 100 to 199 go out at once, and 200 to 249 once the first
        // batch is answered. The open check runs before the first and the third batch.
        while (!failure && next < plan.count && std::cmp_less(sent.size(), group)) {
            if (started % group == 0) {
                try {
                    co_await checkOpen();
                } catch (...) {
                    // Kept rather than thrown, because upserts already sent still have to be
                    // awaited and judged.
                    failure = std::current_exception();
                    break;
                }
            }
            const qsizetype end = std::min(next + step, plan.count);
            QList<Json> batch = plan.records(next, end);
            next = end;
            ++started;
            // Not awaited here, which is what lets further batches go out before this one is
            // answered.
            Task<QList<UpsertResult>> verdicts = api.upsert(plan.kind, plan.companyId, plan.runId, batch);
            sent.push_back(Sent{std::move(batch), std::move(verdicts)});
        }
        if (plan.underWay && !failure && started >= std::max<qsizetype>(plan.underWayAfter, 1)) {
            // Swapping in null makes this the only call. It comes after the queue is filled, so
            // with underWayAfter 3 and four batches in flight it is made when four have gone out.
            std::exchange(plan.underWay, nullptr)();
        }
        // A failure only stops the filling above; the loop goes on until the queue is drained, so
        // no upsert is left unawaited.
        if (sent.empty()) {
            break;
        }
        Sent first = std::move(sent.front());
        sent.pop_front();
        try {
            const QList<UpsertResult> verdicts = co_await first.verdicts;
            if (judging) {
                // Counted apart from the total, since plan.judged is told about this batch alone.
                PushOutcome batchOutcome;
                judge(plan.kind, first.records, verdicts, batchOutcome);
                outcome += batchOutcome;
                if (plan.judged) {
                    plan.judged(batchOutcome);
                }
            }
        } catch (...) {
            // Only the first failed upsert is kept; later ones are awaited and their results or
            // failures dropped.
            if (judging) {
                // An upsert sent before a failed open check failed first, as it would have one at a time.
                failure = std::current_exception();
                judging = false;
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return outcome;
}

namespace {

QString textAt(const Json& record, std::string_view key) {
    return optionalText(member(record, key)).value_or(QString());
}

// How a rejected record is named to the user: a voucher by its type, number and date, anything else by
// its kind and name (or the GUID the service echoed when the record has no name).
QString rejectedLabel(UpsertKind kind, const Json& record, const QString& verdictGuid) {
    // The empty object that judge() passes for an unmatched verdict has no number or name, so it
    // is labelled by its kind and the GUID.
    if (record.is_object() && record.contains("number")) {
        return QStringLiteral("%1 %2 (%3)")
            .arg(textAt(record, "type"), textAt(record, "number"), textAt(record, "date"));
    }
    return QStringLiteral("%1 %2").arg(pathWord(kind),
                                       optionalText(member(record, "name")).value_or(verdictGuid));
}

} // namespace

void RunReporter::judge(UpsertKind kind, const QList<Json>& batch, const QList<UpsertResult>& verdicts,
                        PushOutcome& outcome) {
    QHash<QString, qsizetype> byGuid;
    for (qsizetype index = 0; index < batch.size(); ++index) {
        const std::optional<QString> guid = optionalText(member(batch[index], "guid"));
        // A record without a GUID, or with one that an earlier record of the batch has, gets no
        // entry of its own and ends in unanswered().
        if (guid && !byGuid.contains(*guid)) {
            byGuid.insert(*guid, index);
        }
    }
    QList<bool> answered(batch.size(), false);
    // Static, so that the reference taken in the loop has an object to refer to when no record
    // matches.
    static const Json unmatched = Json::object();
    for (const UpsertResult& verdict : verdicts) {
        const QString guid = verdict.guid.value_or(QString());
        const auto found = verdict.guid ? byGuid.constFind(guid) : byGuid.constEnd();
        const bool matched = found != byGuid.constEnd();
        const Json& record = matched ? batch[*found] : unmatched;
        if (verdict.rejected()) {
            const QString message = verdict.message.value_or(QStringLiteral("rejected"));
            log(QStringLiteral("%1 %2: %3").arg(pathWord(kind), guid, message));
            problem(QStringLiteral("%1: %2").arg(rejectedLabel(kind, record, guid), message));
            ++outcome.failed;
        } else if (matched && !answered[*found]) {
            // Only a record of this batch is taken, and only once, whatever else the reply holds.
            ++outcome.ok;
        }
        // A rejection is an answer too: the record is not counted again below, and its AlterID
        // does not hold the mark down.
        if (matched) {
            answered[*found] = true;
        }
        if (verdict.client) {
            const QString name = optionalText(member(record, "name")).value_or(guid);
            log(QStringLiteral("Client %1: %2").arg(name, *verdict.client));
            outcome.clientsAnswered = true;
        }
    }
    // For a batch of A, B and C where A is accepted, B rejected and C not mentioned, the outcome
    // is one ok and two failed, with C's AlterID as the lowest unanswered.
    for (qsizetype index = 0; index < batch.size(); ++index) {
        if (!answered[index]) {
            unanswered(kind, batch[index], outcome);
        }
    }
}

void RunReporter::unanswered(UpsertKind kind, const Json& record, PushOutcome& outcome) {
    const QString guid = textAt(record, "guid");
    const QString message = QStringLiteral("no answer from the service");
    log(QStringLiteral("%1 %2: %3").arg(pathWord(kind), guid, message));
    problem(QStringLiteral("%1: %2").arg(rejectedLabel(kind, record, guid), message));
    ++outcome.failed;
    // The minimum is kept because RunProgress sets a mark one below such a number: with 90 the
    // highest seen and 75 unanswered, the mark is 74 and the record lies above it in the next run.
    outcome.lowestUnanswered =
        lowerAlterId(outcome.lowestUnanswered, kovra_json::parsedInt(member(record, "alterId")));
}

// The parameters are taken by value because the coroutine may still need them after the caller's
// own are gone. Counting, recording and logging come before the call to the service, so they stand
// even if that call fails.
Task<> RunReporter::skip(QString entityType, std::optional<QString> guid, QString text) {
    ++errorCount;
    problem(text);
    log(QStringLiteral("Skipped %1 %2: %3").arg(entityType, guid.value_or(QString()), text));
    co_await api.addError(run, entityType, guid, text);
}
