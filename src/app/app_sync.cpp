// The sync run of the selected company: the guard and checks, the stager memories around the engine's
// run, the flags that a successful run earns, and the reads that follow it.

#include "app/app_controller.h"

#include "common/failures.h"
#include "tally/tally_source.h"

#include <array>
#include <optional>

namespace {

using Kind = AppSettings::MemoryKind;

struct MemorySlot {
    Kind kind;
    const char* name;
};

// The order in which memories are loaded and saved.
constexpr std::array<MemorySlot, 6> memorySlots{{{Kind::Receipts, "receipts"},
                                                 {Kind::Payments, "payments"},
                                                 {Kind::Contras, "contras"},
                                                 {Kind::Journals, "journals"},
                                                 {Kind::Sales, "sales"},
                                                 {Kind::Purchases, "purchases"}}};

using Memories = std::array<ScreenMemory, memorySlots.size()>;
using StoredMemories = std::array<QString, memorySlots.size()>;

// A memory read back, or why its stored text could not be read.
struct ReadMemory {
    ScreenMemory memory;
    std::optional<QString> damage;
};

// The memories of a large company hold hundreds of thousands of MasterIDs: they are read and written on a
// worker thread.
std::array<ReadMemory, memorySlots.size()> readMemories(const StoredMemories& texts) {
    std::array<ReadMemory, memorySlots.size()> read;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        try {
            read[index].memory = ScreenMemory::fromStored(texts[index]);
        } catch (const FormatFailure& damaged) {
            read[index].damage = damaged.message();
        }
    }
    return read;
}

background::RunOutcome outcomeOf(RunStatus status) {
    switch (status) {
    case RunStatus::success:
        return background::RunOutcome::success;
    case RunStatus::partial:
        return background::RunOutcome::partial;
    case RunStatus::failed:
        break;
    }
    return background::RunOutcome::failed;
}

// What the user reads of a run that did not succeed: why it stopped, else its first problem, else its
// counts.
QString shownText(const SyncSummary& summary) {
    if (summary.reason) {
        return *summary.reason;
    }
    if (!summary.problems.isEmpty()) {
        return summary.problems.first();
    }
    return summary.countsText();
}

StoredMemories storedMemories(const Memories& memories) {
    StoredMemories texts;
    for (std::size_t index = 0; index < memories.size(); ++index) {
        texts[index] = memories[index].stored();
    }
    return texts;
}

} // namespace

Task<> AppController::syncNow(RunOrigin origin) {
    using background::RunOutcome;
    const auto running = counted();
    if (isSyncing || !isSignedIn) {
        co_return;
    }
    isSyncing = true;
    notify();
    try {
        // Held from before the first request to Tally to the last read after the run.
        std::optional<RunLock> held;
        if (chosenGuid) {
            held.emplace(lockFolder, *chosenGuid, chosenName());
        }
        const std::optional<TallyCompany> company = co_await openSelected();
        if (!company) {
            isSyncing = false;
            const QString reason = shownMessage.value_or(QString());
            recordRunEnd(origin, RunOutcome::skipped, reason, reason);
            addLog(QStringLiteral("Sync skipped: %1").arg(reason));
            co_return;
        }
        addLog(QStringLiteral("Sync started: %1").arg(company->name));
        co_await runSync(*company);
        recordRunEnd(origin, outcomeOf(lastRun->status), lastRun->reason, shownText(*lastRun));
    } catch (const CompanyBusy& busy) {
        isSyncing = false;
        refuseBusy(QStringLiteral("Sync skipped: "), busy);
        recordRunEnd(origin, RunOutcome::refused, busy.message(), busy.message());
    } catch (const std::exception& failure) {
        // The engine's run never fails; this is the listing before it or a read after it.
        isSyncing = false;
        const QString reason = failureText(failure);
        addLog(QStringLiteral("Sync stopped: %1").arg(reason));
        recordRunEnd(origin, RunOutcome::failed, reason, reason);
    }
    endProgress();
    isSyncing = false;
    expireIfSessionEnded();
    notify();
}

void AppController::recordRunEnd(RunOrigin origin, background::RunOutcome outcome,
                                 std::optional<QString> reason, QString text) {
    lastEnd = background::RunEnd{.serial = ++runsEnded,
                                 .origin = origin,
                                 .outcome = outcome,
                                 .reason = std::move(reason),
                                 .text = std::move(text)};
}

QString AppController::chosenName() const {
    if (const std::optional<TallyCompany> company = selected()) {
        return company->name;
    }
    return appSettings.companyName().value_or(QStringLiteral("the selected company"));
}

void AppController::showProgress(const RunProgress& progress) {
    currentRun = progress;
    currentRun->watcher = nullptr;
    const qint64 sinceShown = progressShown.isValid() ? progressShown.elapsed() : progressPeriod.count();
    if (sinceShown >= progressPeriod.count()) {
        progressLater->stop();
        progressShown.start();
        notify();
    } else if (!progressLater->isActive()) {
        progressLater->start(std::chrono::milliseconds(progressPeriod.count() - sinceShown));
    }
}

void AppController::endProgress() {
    progressLater->stop();
    currentRun.reset();
}

Task<> AppController::runSync(TallyCompany company) {
    const QString guid = company.guid;
    const std::shared_ptr<KovraApi> client = service;

    StoredMemories texts;
    for (std::size_t index = 0; index < memorySlots.size(); ++index) {
        texts[index] = appSettings.memory(memorySlots[index].kind, guid);
    }
    auto read = [texts] { return readMemories(texts); };
    const std::array<ReadMemory, memorySlots.size()> readBack = co_await offThread(std::move(read));
    Memories memories;
    for (std::size_t index = 0; index < memorySlots.size(); ++index) {
        memories[index] = readBack[index].memory;
        if (readBack[index].damage) {
            // An unreadable memory starts afresh: every voucher Tally holds now counts as old, so nothing is
            // proposed twice; the stored text is replaced when the run saves its memories.
            addLog(QStringLiteral("The stored %1 memory of %2 could not be read and starts afresh (%3)")
                       .arg(QString::fromLatin1(memorySlots[index].name), company.name,
                            *readBack[index].damage));
        }
    }

    TallyHttpSource source(TallyClient(tallyAddress), company.name);
    TallyClient* tally = &source.client();
    SyncInputs inputs{
        .source = source,
        .api = *client,
        .log = [this](const QString& line) { addLog(line); },
        .sendClients = !appSettings.clientsSent(guid),
        .sendVendorContacts = !appSettings.vendorContactsSent(guid),
        .memories = {.receiptsMemory = &memories[0],
                     .paymentsMemory = &memories[1],
                     .contrasMemory = &memories[2],
                     .journalsMemory = &memories[3],
                     .salesMemory = &memories[4],
                     .purchasesMemory = &memories[5]},
        .companyOpen = [tally, company] { return companyStillOpen(tally, company); },
        .recheckCancelled = !appSettings.cancelledRechecked(guid),
        .branch = branchFor(guid),
        .stagerFactory = stagerFactory,
        .progressChanged = [this](const RunProgress& progress) { showProgress(progress); },
    };
    SyncEngine engine(std::move(inputs));
    const SyncSummary summary = co_await engine.run(company);
    endProgress();

    auto write = [memories] { return storedMemories(memories); };
    const StoredMemories written = co_await offThread(std::move(write));
    // Each write stands on its own: a store that refuses one key must not cost the others.
    for (std::size_t index = 0; index < memorySlots.size(); ++index) {
        remember([&] { appSettings.setMemory(memorySlots[index].kind, guid, written[index]); });
    }
    if (summary.status == RunStatus::success) {
        if (summary.twoWayChecked && summary.clientsAnswered) {
            remember([&] { appSettings.markClientsSent(guid); });
        }
        if (summary.cancelledRechecked) {
            remember([&] { appSettings.markCancelledRechecked(guid); });
        }
        // Without the two-way setting the run could not propose the parties' contacts: they wait for a run
        // that can.
        if (summary.twoWayChecked) {
            remember([&] { appSettings.markVendorContactsSent(guid); });
        }
    }

    if (client->signedIn()) {
        co_await readAfterRun(client, company);
    }
    lastRun = summary;
    lastSyncEnd = QDateTime::currentDateTime();
    isSyncing = false;
    addLog(QStringLiteral("Sync finished: %1").arg(summary.text()));
}

Task<> AppController::readAfterRun(std::shared_ptr<KovraApi> client, TallyCompany company) {
    // The run itself is over and saved; each read names itself when it fails, and what is not read now is
    // read again after the next run.
    try {
        co_await readTwoWay();
    } catch (const Failure& failure) {
        twoWaySetting.reset();
        addLog(QStringLiteral("Two-way sync: not checked (%1)").arg(failure.message()));
        notify();
    }
    try {
        std::optional<qint64> companyId;
        try {
            companyId = (co_await client->registerCompany(std::move(company))).companyId;
        } catch (const ApiException& refusal) {
            waitingCounts.reset();
            addLog(QStringLiteral("Waiting counts: not read: %1").arg(refusal.message()));
        }
        if (companyId) {
            co_await readWaiting(*companyId);
        }
    } catch (const Failure& failure) {
        waitingCounts.reset();
        addLog(QStringLiteral("Waiting counts: not read (%1)").arg(failure.message()));
    }
}
