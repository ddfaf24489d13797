#pragma once

#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

// The lower of two AlterIDs where either may be absent.
[[nodiscard]] inline std::optional<qint64> lowerAlterId(std::optional<qint64> first,
                                                        std::optional<qint64> second) {
    if (!first || !second) {
        return first ? first : second;
    }
    return std::min(*first, *second);
}

// Where a run stands: the phrase that a stop names, and the counts and high-water marks so far. The counts
// of a step are set only once that step has completed; vouchersSent and the months are what a watcher of
// the run is shown as it goes.
struct RunProgress {
    QString stage;
    qint64 groupsOk = 0;
    qint64 ledgersOk = 0;
    qint64 vouchersOk = 0;
    // Vouchers the service took so far, counted batch by batch, and the months of the pass.
    qint64 vouchersSent = 0;
    int monthsDone = 0;
    int monthsTotal = 0;
    qint64 masterHigh = 0;
    qint64 voucherHigh = 0;
    // The lowest AlterID among the ledgers (vouchers) that the service left without a verdict; for vouchers
    // also those not proposed because the service could not answer a call made for them.
    std::optional<qint64> unansweredLedger{};
    std::optional<qint64> unansweredVoucher{};

    // The marks a finished run closes with: the highest AlterID seen, held below every record that did not
    // arrive, so that the next run reads and sends it again.
    [[nodiscard]] qint64 masterMark() const { return heldBelow(masterHigh, unansweredLedger); }
    [[nodiscard]] qint64 voucherMark() const { return heldBelow(voucherHigh, unansweredVoucher); }

    // Called with the progress whenever its stage or its shown counts change; may be empty.
    std::function<void(const RunProgress&)> watcher;

    void moveTo(QString next) {
        stage = std::move(next);
        changed();
    }
    void changed() const {
        if (watcher) {
            watcher(*this);
        }
    }

private:
    [[nodiscard]] static qint64 heldBelow(qint64 high, std::optional<qint64> unanswered) {
        return unanswered ? std::min(high, *unanswered - 1) : high;
    }
};

// One line for whoever watches a run: the stage, the month of the voucher pass and what was sent so far,
// such as "Reading the entries of Apr 2026 from Tally (month 1 of 12) · 212 groups, 400 ledgers and 1,350
// vouchers sent".
[[nodiscard]] QString progressText(const RunProgress& progress);
