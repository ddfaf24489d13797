#pragma once

#include <QString>

// Where the rules of a sync run report what they did. The run implements it: log lines go to the
// activity log, problems to the run's problem list (which keeps the first 200 and drops the rest).
class RunReport {
public:
    RunReport() = default;
    virtual ~RunReport() = default;
    RunReport(const RunReport&) = delete;
    RunReport& operator=(const RunReport&) = delete;

    // Writes one line to the activity log.
    virtual void log(const QString& line) = 0;
    // Records one sentence for the user without logging it.
    virtual void problem(const QString& text) = 0;
};
