// The sync run of the selected company: the guard and checks, the stager memories around the engine's
// run, the flags that a successful run earns, and the reads that follow it.

#include "app_controller.h"

#include "common/failures.h"
#include "tally/tally_source.h"

#include <array>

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

// Whether Tally still lists the company with the same GUID and name.
Task<bool> stillListed(TallyClient* client, TallyCompany company) {
    const QByteArray reply = co_await client->request(TallyClient::companiesRequest);
    for (const TallyCompany& listed : TallyClient::parseCompanies(reply)) {
        if (listed.guid == company.guid && listed.name == company.name) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace

Task<> AppController::syncNow() {
    if (isSyncing || !isSignedIn) {
        co_return;
    }
    isSyncing = true;
    notify();
    try {
        const std::optional<TallyCompany> company = co_await openSelected();
        if (!company) {
            isSyncing = false;
            addLog(QStringLiteral("Sync skipped: %1").arg(shownMessage.value_or(QString())));
            co_return;
        }
        addLog(QStringLiteral("Sync started: %1").arg(company->name));
        co_await runSync(*company);
    } catch (const std::exception& failure) {
        // The engine's run never fails; this is the listing before it or a read after it.
        isSyncing = false;
        addLog(QStringLiteral("Sync stopped: %1").arg(failureText(failure)));
    }
    isSyncing = false;
    if (!service->signedIn()) {
        expireSession();
    }
    notify();
}

Task<> AppController::runSync(TallyCompany company) {
    const QString guid = company.guid;
    const std::shared_ptr<KovraApi> client = service;

    std::array<ScreenMemory, memorySlots.size()> memories;
    for (std::size_t index = 0; index < memorySlots.size(); ++index) {
        try {
            memories[index] = ScreenMemory::fromStored(appSettings.memory(memorySlots[index].kind, guid));
        } catch (const FormatFailure& damaged) {
            // An unreadable memory starts afresh: every voucher Tally holds now counts as old, so nothing is
            // proposed twice; the stored text is replaced when the run saves its memories.
            addLog(QStringLiteral("The stored %1 memory of %2 could not be read and starts afresh (%3)")
                       .arg(QString::fromLatin1(memorySlots[index].name), company.name, damaged.message()));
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
        .companyOpen = [tally, company] { return stillListed(tally, company); },
        .recheckCancelled = !appSettings.cancelledRechecked(guid),
        .branch = branchFor(guid),
        .stagerFactory = stagerFactory,
    };
    SyncEngine engine(std::move(inputs));
    const SyncSummary summary = co_await engine.run(company);

    remember([&] {
        for (std::size_t index = 0; index < memorySlots.size(); ++index) {
            appSettings.setMemory(memorySlots[index].kind, guid, memories[index].stored());
        }
    });
    if (summary.status == RunStatus::success) {
        remember([&] {
            if (summary.clientsAnswered) {
                appSettings.markClientsSent(guid);
            }
            if (summary.cancelledRechecked) {
                appSettings.markCancelledRechecked(guid);
            }
            appSettings.markVendorContactsSent(guid);
        });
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
    try {
        co_await readTwoWay();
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
        // The run itself is over and saved; the counts are read again after the next one.
        waitingCounts.reset();
        addLog(QStringLiteral("Waiting counts: not read (%1)").arg(failure.message()));
    }
}
