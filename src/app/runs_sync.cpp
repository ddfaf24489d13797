// The sync run of the chosen company: the guard and checks, the stager memories around the engine's run,
// the marks that a successful run earns, and the reads that follow it.

#include "app/runs.h"

#include "common/failures.h"
#include "sync/sync_engine.h"
#include "tally/tally_source.h"

namespace {

// A memory read back, or why its stored text could not be read.
struct ReadMemory {
    ScreenMemory memory;
    std::optional<QString> damage;
};

// The memories of a large company hold hundreds of thousands of MasterIDs: they are read and written on a
// worker thread.
PerKind<ReadMemory> readMemories(const PerKind<QString>& texts) {
    PerKind<ReadMemory> read;
    for (const MemoryKind kind : memoryKinds) {
        try {
            read[kind].memory = ScreenMemory::fromStored(texts[kind]);
        } catch (const FormatFailure& damaged) {
            read[kind].damage = damaged.message();
        }
    }
    return read;
}

PerKind<QString> storedMemories(const PerKind<ScreenMemory>& memories) {
    PerKind<QString> texts;
    for (const MemoryKind kind : memoryKinds) {
        texts[kind] = memories[kind].stored();
    }
    return texts;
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

} // namespace

Task<> Runs::syncNow(RunOrigin origin) {
    using background::RunOutcome;
    const auto running = tasks.counted();
    if (work.syncing() || !session.signedIn()) {
        co_return;
    }
    FlagHold hold(work, WorkState::Flag::syncing);
    try {
        // Held from before the first request to Tally to the last read after the run.
        std::optional<RunLock> held;
        if (const std::optional<QString>& guid = companies.companyGuid()) {
            held.emplace(lockFolder, *guid, companies.chosenName());
        }
        const std::optional<TallyCompany> company = co_await companies.openSelected();
        if (!company) {
            hold.release();
            const QString reason = work.message().value_or(QString());
            recordRunEnd(origin, RunOutcome::skipped, reason, reason);
            log.add(QStringLiteral("Sync skipped: %1").arg(reason));
            Q_EMIT finished();
            co_return;
        }
        log.add(QStringLiteral("Sync started: %1").arg(company->name));
        const SyncSummary summary = co_await runSync(*company);
        lastRun = summary;
        lastSyncEnd = QDateTime::currentDateTime();
        hold.release();
        log.add(QStringLiteral("Sync finished: %1").arg(summary.text()));
        recordRunEnd(origin, outcomeOf(summary.status), summary.reason, shownText(summary));
    } catch (const CompanyBusy& busy) {
        hold.release();
        refuseBusy(QStringLiteral("Sync skipped: "), busy);
        recordRunEnd(origin, RunOutcome::refused, busy.message(), busy.message());
    } catch (const std::exception& failure) {
        // The engine's run never fails; this is the listing before it or a read after it.
        hold.release();
        const QString reason = failureText(failure);
        log.add(QStringLiteral("Sync stopped: %1").arg(reason));
        recordRunEnd(origin, RunOutcome::failed, reason, reason);
    }
    endProgress();
    session.endIfGone();
    Q_EMIT finished();
}

Task<SyncSummary> Runs::runSync(TallyCompany company) {
    const QString guid = company.guid;
    const std::shared_ptr<KovraApi> client = session.sharedApi();

    const PerKind<QString> texts = syncState.memories(guid);
    auto read = [texts] { return readMemories(texts); };
    const PerKind<ReadMemory> readBack = co_await offThread(std::move(read));
    PerKind<ScreenMemory> memories;
    for (const MemoryKind kind : memoryKinds) {
        memories[kind] = readBack[kind].memory;
        if (readBack[kind].damage) {
            // An unreadable memory starts afresh: every voucher Tally holds now counts as old, so nothing is
            // proposed twice; the stored text is replaced when the run saves its memories.
            log.add(QStringLiteral("The stored %1 memory of %2 could not be read and starts afresh (%3)")
                        .arg(memoryKindName(kind), company.name, *readBack[kind].damage));
        }
    }

    TallyHttpSource source(TallyClient(companies.tallyUrl()), company.name);
    TallyClient* tally = &source.client();
    SyncInputs inputs{
        .source = source,
        .api = *client,
        .log = [this](const QString& line) { log.add(line); },
        .sendClients = !syncState.clientsSent(guid),
        .sendVendorContacts = !syncState.vendorContactsSent(guid),
        .memories = {.receiptsMemory = &memories[MemoryKind::Receipts],
                     .paymentsMemory = &memories[MemoryKind::Payments],
                     .contrasMemory = &memories[MemoryKind::Contras],
                     .journalsMemory = &memories[MemoryKind::Journals],
                     .salesMemory = &memories[MemoryKind::Sales],
                     .purchasesMemory = &memories[MemoryKind::Purchases]},
        .companyOpen = [tally, company] { return companyStillOpen(tally, company); },
        .recheckCancelled = !syncState.cancelledRechecked(guid),
        .branch = companies.branchFor(guid),
        .stagerFactory = stagerFactory,
        .progressChanged = [this](const RunProgress& progress) { showProgress(progress); },
    };
    SyncEngine engine(std::move(inputs));
    const SyncSummary summary = co_await engine.run(company);
    endProgress();

    auto write = [memories] { return storedMemories(memories); };
    RunRecord record;
    record.memories = co_await offThread(std::move(write));
    if (summary.status == RunStatus::success) {
        record.clientsSent = summary.twoWayChecked && summary.clientsAnswered;
        record.cancelledRechecked = summary.cancelledRechecked;
        // Without the two-way setting the run could not propose the parties' contacts: they wait for a run
        // that can.
        record.vendorContactsSent = summary.twoWayChecked;
    }
    keepRecord(guid, record);

    if (client->signedIn()) {
        co_await readAfterRun(client, company);
    }
    co_return summary;
}

Task<> Runs::readAfterRun(std::shared_ptr<KovraApi> client, TallyCompany company) {
    // The run itself is over and saved; each read names itself when it fails, and what is not read now is
    // read again after the next run.
    try {
        co_await serviceState.readTwoWay();
    } catch (const Failure& failure) {
        serviceState.twoWayNotChecked(
            QStringLiteral("Two-way sync: not checked (%1)").arg(failure.message()));
    }
    try {
        std::optional<qint64> companyId;
        try {
            companyId = (co_await client->registerCompany(std::move(company))).companyId;
        } catch (const ApiException& refusal) {
            serviceState.waitingNotRead(
                QStringLiteral("Waiting counts: not read: %1").arg(refusal.message()));
        }
        if (companyId) {
            co_await serviceState.readWaiting(*companyId);
        }
    } catch (const Failure& failure) {
        serviceState.waitingNotRead(QStringLiteral("Waiting counts: not read (%1)").arg(failure.message()));
    }
}
