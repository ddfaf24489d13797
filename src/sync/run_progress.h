#pragma once

#include <QString>

#include <algorithm>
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
// of a step are set only once that step has completed.
struct RunProgress {
    QString stage;
    qint64 groupsOk = 0;
    qint64 ledgersOk = 0;
    qint64 vouchersOk = 0;
    qint64 masterHigh = 0;
    qint64 voucherHigh = 0;
    // The lowest AlterID among the ledgers (vouchers) that the service left without a verdict.
    std::optional<qint64> unansweredLedger{};
    std::optional<qint64> unansweredVoucher{};

    // The marks a finished run closes with: the highest AlterID seen, held below every record that did not
    // arrive, so that the next run reads and sends it again.
    [[nodiscard]] qint64 masterMark() const { return heldBelow(masterHigh, unansweredLedger); }
    [[nodiscard]] qint64 voucherMark() const { return heldBelow(voucherHigh, unansweredVoucher); }

private:
    [[nodiscard]] static qint64 heldBelow(qint64 high, std::optional<qint64> unanswered) {
        return unanswered ? std::min(high, *unanswered - 1) : high;
    }
};
