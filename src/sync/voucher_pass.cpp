#include "sync/voucher_pass.h"

#include "api/kovra_api.h"
#include "common/amount.h"
#include "common/calendar.h"
#include "common/failures.h"
#include "tally/tally_source.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

const QString VoucherPass::entryTag = QStringLiteral("[KVR:");
const QString VoucherPass::billTag = QStringLiteral("[KVRB:");

namespace {

constexpr qsizetype voucherBatch = 50;
// Going through a month of tens of thousands of vouchers is main-thread work; the event loop gets a turn
// this often.
constexpr qsizetype vouchersBetweenBreaks = 1000;
// How far ahead of the voucher taken the stagers are told of the vouchers to come: far enough that what
// they ask of the service has come back by the vouchers' turn while the proposals before them are under
// way, and few enough that a month of proposals is not asked for at once.
constexpr qsizetype vouchersReadAhead = 100;

// "<type> <number>", the name of a voucher in every line about it; an empty number leaves the space.
QString labelOf(const TallyVoucher& voucher) {
    return voucher.type + QLatin1Char(' ') + voucher.number;
}

// Starting the month cursor on day 1 keeps addMonths from drifting: 31 January plus one month is
// 28 or 29 February, and the next step would stay on that day.
QDate firstOfMonth(QDate date) {
    return QDate(date.year(), date.month(), 1);
}

QString monthLabel(QDate month) {
    return calendar::monthAbbreviation(month.month()) + QLatin1Char(' ') + QString::number(month.year());
}

bool cameFromKovra(const TallyVoucher& voucher) {
    return voucher.narration.contains(VoucherPass::entryTag) ||
           voucher.narration.contains(VoucherPass::billTag);
}

// Whether the failure is a call that the service could not answer.
bool isUnanswered(const std::exception_ptr& failure) {
    const std::optional<ApiException> refusal = refusalOf(failure);
    return refusal && refusal->unanswered();
}

} // namespace

VoucherPass::VoucherPass(Context run)
    : context(std::move(run)) {
    // Stagers may share a memory, so each unfilled one is listed once; otherwise it would be
    // filled twice at the end.
    for (const std::unique_ptr<VoucherHandler>& stager : context.stagers) {
        ScreenMemory& memory = stager->memory();
        if (!memory.filled() && !unfilled.contains(&memory)) {
            unfilled.append(&memory);
        }
    }
    needsFill = !unfilled.isEmpty();
}

Task<> VoucherPass::run(QDate startingFrom, QDate syncTo) {
    context.reporter.log(
        QStringLiteral("Vouchers: reading changes after AlterID %1").arg(context.lastVoucherAlterId));
    QList<Span> months;
    for (QDate cursor = firstOfMonth(startingFrom); cursor <= syncTo; cursor = cursor.addMonths(1)) {
        months.append({std::max(cursor, startingFrom),
                       std::min(QDate(cursor.year(), cursor.month(), cursor.daysInMonth()), syncTo)});
    }
    context.progress.monthsTotal += static_cast<int>(months.size());
    // The next month is read from Tally while this one goes to the service, so that a run waits for the
    // slower of the two, not for both one after the other. A failed read is met once its month is due.
    std::optional<Task<QList<TallyVoucher>>> nextRead;
    for (qsizetype index = 0; index < months.size(); ++index) {
        const Span span = months[index];
        context.progress.moveTo(
            QStringLiteral("reading the entries of %1 from Tally").arg(monthLabel(span.from)));
        if (!nextRead) {
            nextRead.emplace(read(span));
        }
        QList<TallyVoucher> vouchers = co_await *nextRead;
        nextRead.reset();
        std::exception_ptr failure;
        try {
            co_await takeMonth(std::move(vouchers), span.from);
            // Read once half the month's batches are on their way: the month's vouchers are then half let
            // go of when the next month's reply and document are held, and Tally has been asked whether the
            // company is open for the first of them before it starts on the next export.
            std::function<void()> readNext;
            if (index + 1 < months.size()) {
                readNext = [this, &nextRead, next = months[index + 1]] { nextRead.emplace(read(next)); };
            }
            co_await sendMonth(span.from, readNext);
            if (readNext && !nextRead) {
                readNext();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The read under way ends before the run does; what it brings no longer matters.
            if (nextRead) {
                try {
                    co_await *nextRead;
                } catch (...) {
                }
            }
            std::rethrow_exception(failure);
        }
        ++context.progress.monthsDone;
        context.progress.changed();
    }
    for (ScreenMemory* memory : unfilled) {
        memory->fill(highestMasterId, seenMasterIds);
    }
    context.reporter.log(QStringLiteral("Vouchers: Tally returned %1").arg(returned));
}

Task<QList<TallyVoucher>> VoucherPass::read(Span span) {
    co_await context.reporter.checkOpen();
    QList<TallyVoucher> vouchers = co_await context.source.vouchers(span.from, span.to, afterAlter());
    co_return vouchers;
}

Task<> VoucherPass::takeMonth(QList<TallyVoucher> vouchers, QDate from) {
    returned += vouchers.size();
    context.progress.moveTo(QStringLiteral("sending the entries of %1").arg(monthLabel(from)));
    month = Month{};
    qsizetype told = 0;
    std::exception_ptr failure;
    try {
        for (qsizetype taken = 0; taken < vouchers.size();) {
            for (; told < vouchers.size() && told <= taken + vouchersReadAhead; ++told) {
                readAhead(vouchers[told]);
            }
            co_await take(std::exchange(vouchers[taken], TallyVoucher{}));
            if (++taken % vouchersBetweenBreaks == 0) {
                co_await letEventsRun();
            }
        }
        co_await finishAll();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await endProposals();
        std::rethrow_exception(failure);
    }
}

Task<> VoucherPass::sendMonth(QDate from, std::function<void()> underWay) {
    // A month can hold tens of thousands of vouchers: each batch is made into records just before it is
    // sent, and each voucher let go of once it is a record, so that the event loop is never held by the
    // whole month at once and the month is freed a batch at a time.
    QList<TallyVoucher>& outgoing = month.outgoing;
    RunProgress& progress = context.progress;
    // A named plan: g++ 12 destroys the captures of a temporary inside a co_await expression twice.
    PushPlan plan{
        .kind = UpsertKind::voucher,
        .companyId = context.companyId,
        .runId = context.reporter.runId(),
        .count = outgoing.size(),
        .batchSize = voucherBatch,
        .inFlight = context.batchesInFlight,
        .records =
            [&outgoing](qsizetype first, qsizetype end) {
                QList<Json> records;
                for (qsizetype index = first; index < end; ++index) {
                    records.append(kovra_records::voucher(std::exchange(outgoing[index], TallyVoucher{})));
                }
                return records;
            },
        .judged =
            [&progress](const PushOutcome& batch) {
                progress.vouchersSent += batch.ok;
                progress.changed();
            },
        .underWay = std::move(underWay),
        .underWayAfter = std::max<qsizetype>((outgoing.size() + voucherBatch - 1) / voucherBatch / 2, 1),
    };
    const PushOutcome pushed = co_await context.reporter.push(std::move(plan));
    context.progress.vouchersSent += month.staged;
    context.progress.vouchersOk += month.staged + pushed.ok;
    context.progress.unansweredVoucher =
        lowerAlterId(context.progress.unansweredVoucher, pushed.lowestUnanswered);
    context.reporter.addErrors(pushed.failed + month.heldBack);
    if (!month.outgoing.isEmpty() || month.staged + month.heldBack > 0) {
        context.reporter.log(QStringLiteral("Vouchers %1: %2 ok, %3 failed")
                                 .arg(from.toString(QStringLiteral("yyyy-MM")))
                                 .arg(month.staged + pushed.ok)
                                 .arg(pushed.failed + month.heldBack));
    }
}

// With neither filling nor a recheck the read was already filtered by AlterID, so all pass.
// Otherwise old vouchers come back too: with 500 as the last AlterID, 501 passes, and 480 passes
// only in a recheck when cancelled or optional.
bool VoucherPass::needsAttention(const TallyVoucher& voucher) const {
    if (!needsFill && !context.recheck) {
        return true;
    }
    if (voucher.alterId > context.lastVoucherAlterId) {
        return true;
    }
    return context.recheck && (voucher.isCancelled || voucher.isOptional);
}

void VoucherPass::readAhead(const TallyVoucher& voucher) const {
    if (context.stagers.empty() || !needsAttention(voucher) || cameFromKovra(voucher)) {
        return;
    }
    for (const std::unique_ptr<VoucherHandler>& stager : context.stagers) {
        stager->readAhead(voucher);
    }
}

Task<> VoucherPass::take(TallyVoucher voucher) {
    highestMasterId = std::max(highestMasterId, voucher.masterId);
    if (needsFill) {
        seenMasterIds.insert(voucher.masterId);
    }
    if (!needsAttention(voucher)) {
        co_return;
    }
    context.progress.voucherHigh = std::max(context.progress.voucherHigh, voucher.alterId);
    Offered offered;
    if (cameFromKovra(voucher)) {
        offered.lines.append(
            {QStringLiteral("%1: came from Kovra; not sent back").arg(labelOf(voucher)), false});
        offered.offer.outcome = ScreenOutcome::skipped;
        offered.voucher = std::move(voucher);
        co_await queue(std::move(offered));
        co_return;
    }
    // A stager reads its memory of a voucher before the proposal and writes it once the answer is settled.
    if (guidsOut.contains(voucher.guid)) {
        co_await finishAll();
    }
    // The client counts every call that the service could not answer, whoever caught its failure; the
    // proposals out are counted apart, as each voucher's answer tells its own. A call of another operation
    // that falls within this voucher can only keep the mark lower, never lose one.
    const qint64 unansweredBefore = unansweredOutsideProposals();
    std::exception_ptr failure;
    context.reporter.holdLines(&offered.lines);
    try {
        offered.offer = co_await offer(voucher);
    } catch (...) {
        failure = std::current_exception();
    }
    context.reporter.holdLines(nullptr);
    if (failure) {
        co_await finishAll();
        context.reporter.tell(offered.lines);
        std::rethrow_exception(failure);
    }
    offered.unanswered = unansweredOutsideProposals() > unansweredBefore;
    if (offered.offer.proposal) {
        Json proposal = std::move(*offered.offer.proposal);
        offered.offer.proposal.reset();
        guidsOut.insert(voucher.guid);
        ++proposalsOut;
        offered.answer.emplace(answerOf(std::move(proposal)));
    }
    offered.voucher = std::move(voucher);
    co_await queue(std::move(offered));
}

Task<StagedOffer> VoucherPass::offer(TallyVoucher voucher) {
    for (const std::unique_ptr<VoucherHandler>& stager : context.stagers) {
        StagedOffer offered = co_await stager->stage(voucher);
        if (offered.proposal || offered.outcome != ScreenOutcome::other) {
            co_return offered;
        }
    }
    co_return StagedOffer{};
}

Task<> VoucherPass::queue(Offered voucher) {
    waiting.push_back(std::move(voucher));
    while (!waiting.empty() && (!waiting.front().answer || proposalsOut >= context.proposalsInFlight)) {
        co_await finishFirst();
    }
}

Task<> VoucherPass::finishFirst() {
    Offered first = std::move(waiting.front());
    waiting.pop_front();
    context.reporter.tell(first.lines);
    ScreenOutcome outcome = first.offer.outcome;
    bool unanswered = first.unanswered;
    if (first.answer) {
        const std::exception_ptr failure = (co_await *first.answer).failure;
        --proposalsOut;
        guidsOut.remove(first.voucher.guid);
        unanswered = unanswered || (failure && isUnanswered(failure));
        outcome = first.offer.settle(failure);
    }
    co_await finish(std::move(first.voucher), outcome, unanswered);
}

Task<> VoucherPass::finishAll() {
    while (!waiting.empty()) {
        co_await finishFirst();
    }
}

Task<> VoucherPass::endProposals() {
    while (!waiting.empty()) {
        Offered rest = std::move(waiting.front());
        waiting.pop_front();
        if (!rest.answer) {
            continue;
        }
        const ProposalAnswer answer = co_await *rest.answer;
        if (!answer.failure) {
            context.reporter.tell(rest.lines);
            static_cast<void>(rest.offer.settle(nullptr));
        }
    }
    proposalsOut = 0;
    guidsOut.clear();
}

Task<ProposalAnswer> VoucherPass::answerOf(Json proposal) {
    // The proposals share the run's room with what the stagers ask for ahead of the vouchers.
    const CallsAhead::Room room = co_await context.ahead.enter();
    ProposalAnswer answer = co_await proposalAnswer(context.api, std::move(proposal));
    if (answer.failure && isUnanswered(answer.failure)) {
        ++proposalsUnanswered;
    }
    co_return answer;
}

qint64 VoucherPass::unansweredOutsideProposals() const {
    return context.api.unansweredCalls() - proposalsUnanswered - context.ahead.unansweredNotMet();
}

Task<> VoucherPass::finish(TallyVoucher voucher, ScreenOutcome outcome, bool unanswered) {
    if (outcome != ScreenOutcome::done && unanswered) {
        keepForNextRun(voucher);
    }
    switch (outcome) {
    case ScreenOutcome::skipped:
        break;
    case ScreenOutcome::done:
        ++month.staged;
        break;
    case ScreenOutcome::failed:
        co_await holdBack(voucher);
        break;
    case ScreenOutcome::other:
        co_await oneWay(voucher);
        break;
    }
}

void VoucherPass::keepForNextRun(const TallyVoucher& voucher) {
    // One at or below the mark the run started from lies below that mark already: only a recheck reads it,
    // and a voucher held back makes the run no success, so the recheck comes again. Holding the mark below
    // it would only make the next run read again every voucher since.
    if (voucher.alterId > context.lastVoucherAlterId) {
        context.progress.unansweredVoucher =
            lowerAlterId(context.progress.unansweredVoucher, voucher.alterId);
    }
}

Task<> VoucherPass::holdBack(TallyVoucher voucher) {
    // The stager's outcome carries no text, so the wording is taken from the reporter's latest
    // note.
    const QString note = context.reporter.lastNote();
    const QString text = note.isEmpty() ? labelOf(voucher) + QStringLiteral(": not sent") : note;
    context.reporter.problem(text);
    try {
        co_await context.api.addError(context.reporter.runId(), QStringLiteral("voucher"), voucher.guid,
                                      text);
    } catch (const ApiException& refusal) {
        // The voucher is already counted and recorded; only an ended session is worth stopping for.
        if (refusal.sessionEnded()) {
            throw;
        }
    }
    ++month.heldBack;
}

// Cancelled and optional vouchers drop out first, without a skip record, so a recheck does not
// report them for missing lines or unequal sides.
Task<> VoucherPass::oneWay(TallyVoucher voucher) {
    if (voucher.isCancelled || voucher.isOptional) {
        co_return;
    }
    if (voucher.lines.size() < 2) {
        co_await context.reporter.skip(QStringLiteral("voucher"), voucher.guid,
                                       labelOf(voucher) +
                                           QStringLiteral(": fewer than two ledger lines with an amount"));
        co_return;
    }
    const double debits = voucher.totalDebit();
    const double credits = voucher.totalCredit();
    if (!amounts::agree(debits, credits)) {
        co_await context.reporter.skip(
            QStringLiteral("voucher"), voucher.guid,
            QStringLiteral("%1: debits %2 do not equal credits %3")
                .arg(labelOf(voucher), amounts::twoDecimals(debits), amounts::twoDecimals(credits)));
        co_return;
    }
    // Only queued here; sending waits until every voucher of the month has been taken.
    month.outgoing.append(std::move(voucher));
}
