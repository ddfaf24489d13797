#pragma once

#include <QString>

// Where a run stands: the phrase that a stop names, and the counts and high-water marks so far. The counts
// of a step are set only once that step has completed.
struct RunProgress {
    QString stage;
    qint64 groupsOk = 0;
    qint64 ledgersOk = 0;
    qint64 vouchersOk = 0;
    qint64 masterHigh = 0;
    qint64 voucherHigh = 0;
};
