#pragma once

#include "common/task.h"
#include "sync/calls_ahead.h"
#include "sync/run_progress.h"
#include "sync/run_reporter.h"
#include "sync/screen_sync.h"
#include "sync/staging_proposal.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KovraApi;
class TallySource;

using Stagers = std::vector<std::unique_ptr<VoucherHandler>>;

// The vouchers of the financial year, read one month at a time: each voucher that needs attention is
// offered to the stagers, and the rest go to the service one-way when they balance. Vouchers that the
// agent wrote into Tally from the service are never sent back. Memories that have never been filled are
// filled when the pass completes.
class VoucherPass {
public:
    // The narration tags that the write-back puts on the vouchers it creates from the service.
    static const QString entryTag;
    static const QString billTag;

    struct Context {
        TallySource& source;
        KovraApi& api;
        RunReporter& reporter;
        const Stagers& stagers;
        RunProgress& progress;
        // What the stagers ask of the service ahead of the vouchers that need it.
        CallsAhead ahead;
        qint64 companyId = 0;
        qint64 lastVoucherAlterId = 0;
        // The cancelled and optional vouchers of the whole year are examined in this run.
        bool recheck = false;
        // How many batches of a month may be under way at once; 1 sends each after the last is answered.
        int batchesInFlight = 1;
        // How many vouchers' proposals may be under way at once; 1 sends each after the last is answered.
        int proposalsInFlight = 1;
    };

    explicit VoucherPass(Context context);

    // Reads from startingFrom to syncTo, each month from Tally while the one before it goes to the service.
    // A failure stops the pass where it is: the month under way is lost from the counts, and no memory is
    // filled; a month read ahead is never counted before the month before it has been sent.
    [[nodiscard]] Task<> run(QDate startingFrom, QDate syncTo);

    // The filter of every read: 0 when every voucher of the year must be seen, else the last AlterID sent.
    [[nodiscard]] qint64 afterAlter() const {
        return needsFill || context.recheck ? 0 : context.lastVoucherAlterId;
    }

private:
    struct Month {
        // The vouchers that go to the service as they are, in the order read.
        QList<TallyVoucher> outgoing;
        qint64 staged = 0;
        qint64 heldBack = 0;
    };

    // The days of one month of the pass.
    struct Span {
        QDate from;
        QDate to;
    };

    // The open check, then the month's vouchers.
    [[nodiscard]] Task<QList<TallyVoucher>> read(Span span);
    // Takes the month's vouchers through the voucher steps, in Tally's order.
    [[nodiscard]] Task<> takeMonth(QList<TallyVoucher> vouchers, QDate from);
    // Sends the month's outgoing vouchers, counts the month and logs its line. underWay is told once the
    // first batches have gone out; it may be empty.
    [[nodiscard]] Task<> sendMonth(QDate from, std::function<void()> underWay);
    // A voucher its stagers have answered for, waiting until the vouchers before it are finished.
    struct Offered {
        TallyVoucher voucher;
        // What the run was told while the stagers worked on it, told once the vouchers before it are done.
        QList<RunReporter::HeldLine> lines;
        StagedOffer offer;
        // The service could not answer a call made for it before its proposal went out.
        bool unanswered = false;
        // The service's answer to its proposal, when one went out.
        std::optional<Task<ProposalAnswer>> answer;
    };

    // Tells the stagers of a voucher that will be taken, before its turn.
    void readAhead(const TallyVoucher& voucher) const;
    [[nodiscard]] Task<> take(TallyVoucher voucher);
    [[nodiscard]] Task<StagedOffer> offer(TallyVoucher voucher);
    // Sends the voucher's proposal, when it has one, and finishes the vouchers at the front that need not
    // wait: those without a proposal out, and the oldest proposals while too many are out.
    [[nodiscard]] Task<> queue(Offered voucher);
    // Finishes the oldest voucher waiting, once its proposal is answered.
    [[nodiscard]] Task<> finishFirst();
    [[nodiscard]] Task<> finishAll();
    // After a failure that stops the run: waits for every proposal still out, and records and tells those
    // the service took, so that none goes out again for want of a note in the memory.
    [[nodiscard]] Task<> endProposals();
    // The service's answer to a proposal, with a call it could not answer counted apart from the rest.
    [[nodiscard]] Task<ProposalAnswer> answerOf(Json proposal);
    // The calls of the run that the service could not answer, other than the proposals sent and the calls
    // made ahead that no voucher has met.
    [[nodiscard]] qint64 unansweredOutsideProposals() const;
    [[nodiscard]] Task<> finish(TallyVoucher voucher, ScreenOutcome outcome, bool unanswered);
    // A voucher that was not proposed while the service could not answer a call made for it, however the
    // stager answered: the run's mark stays below it, so that the next run reads it and proposes it.
    void keepForNextRun(const TallyVoucher& voucher);
    [[nodiscard]] Task<> holdBack(TallyVoucher voucher);
    [[nodiscard]] Task<> oneWay(TallyVoucher voucher);
    [[nodiscard]] bool needsAttention(const TallyVoucher& voucher) const;

    Context context;
    QList<ScreenMemory*> unfilled;
    bool needsFill = false;
    qint64 highestMasterId = 0;
    QSet<qint64> seenMasterIds;
    qint64 returned = 0;
    // The month under way.
    Month month;
    // In the order read; the vouchers before a voucher are finished before it.
    std::deque<Offered> waiting;
    // The GUIDs of the vouchers whose proposals are out.
    QSet<QString> guidsOut;
    int proposalsOut = 0;
    qint64 proposalsUnanswered = 0;
};
