#pragma once

#include "app/file_lock.h"
#include "common/failures.h"

#include <QString>

// Another Quillset of this user (a second window, or the command line) is running a run of the company.
class CompanyBusy : public Failure {
public:
    explicit CompanyBusy(const QString& companyName);
    [[nodiscard]] const char* typeName() const noexcept override { return "CompanyBusy"; }
};

// The lock file could not be made or locked: the folder is read-only, the disk full.
class LockFailure : public Failure {
public:
    using Failure::Failure;
    [[nodiscard]] const char* typeName() const noexcept override { return "LockFailure"; }
};

// A company held for one run that changes Tally or the service's staging, against every other Quillset
// process of this user on this machine: two write-backs at once would each write every approved entry.
// Held from construction until it goes out of scope, however the run ends; the system lets it go when the
// process dies, so a killed run never blocks the next one.
class RunLock {
public:
    // Where the locks live: one folder for the window and the command line, whatever settings file either
    // uses.
    [[nodiscard]] static QString defaultFolder();
    // The lock file of a company: a digest of its Tally GUID, which is outside text and never a path.
    [[nodiscard]] static QString fileName(const QString& companyGuid);

    // Takes the company's lock in the folder, at once or not at all. Throws CompanyBusy, naming the
    // company, while another holds it, and LockFailure when the lock cannot be taken at all.
    RunLock(const QString& folder, const QString& companyGuid, const QString& companyName);

private:
    FileLock held;
};
