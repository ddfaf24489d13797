/*
 * Runs the steps of one company's sync in order and turns whatever ends them into a summary. The
 * steps pass their results on through members: registerRun fills companyState, runId and nature,
 * sendGroups gives nature the groups by which ledgers are later told apart, and progress and
 * reporter gather counts, marks and errors. With two-way sync on, parties are proposed and stagers
 * built before the voucher pass. A run that comes through is closed by finish with its marks; a
 * failure leaves steps and is closed by stop without them.
 */
#include "sync/sync_engine.h"

#include "api/kovra_api.h"
#include "common/failures.h"
#include "sync/account_catalog.h"
#include "sync/group_nature.h"
#include "sync/vendor_contacts.h"
#include "tally/tally_client.h"
#include "tally/tally_source.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace {

constexpr qsizetype masterBatch = 200;

// These phrases are put into "Stopped while %1: %2" by stop, so each must read on from "while", as
// in "Stopped while reading the groups from Tally: ...".
const QString registeringStage = QStringLiteral("registering the company");
const QString readingGroupsStage = QStringLiteral("reading the groups from Tally");
const QString sendingGroupsStage = QStringLiteral("sending the groups to Kovra");
const QString readingLedgersStage = QStringLiteral("reading the ledgers from Tally");
const QString sendingLedgersStage = QStringLiteral("sending the ledgers to Kovra");

// How a stop is told: the status and reason of the summary, and the failure's raw text for the log.
struct StopWords {
    RunStatus status = RunStatus::failed;
    QString reason;
    QString raw;
};

// failure must not be null, as rethrow_exception requires. A company shut during the run gives a
// partial status, the other kinds a failed one. The last clause catches what is not a
// std::exception, so nothing thrown escapes from here.
StopWords wordsOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CompanyShut& shut) {
        return {RunStatus::partial, shut.message(),
                QString::fromLatin1(shut.typeName()) + QStringLiteral(": ") + shut.message()};
    } catch (const ApiException& refusal) {
        return {RunStatus::failed, plainReason(refusal),
                QString::fromLatin1(refusal.typeName()) + QStringLiteral(": ") + refusal.message()};
    } catch (const std::exception& other) {
        return {RunStatus::failed, plainReason(other), failureText(other)};
    } catch (...) {
        const QString unknown = QStringLiteral("an unexpected failure");
        return {RunStatus::failed, unknown, unknown};
    }
}

} // namespace

SyncEngine::SyncEngine(SyncInputs given)
    : inputs(std::move(given))
    , ahead(inputs.proposalsInFlight) {
    progress.watcher = inputs.progressChanged;
}

// Defined here because the header only declares GroupNature and AccountCatalog, and unique_ptr
// needs the complete types to delete them.
SyncEngine::~SyncEngine() = default;

Task<SyncSummary> SyncEngine::run(TallyCompany company) {
    // A first day whose year end cannot be reckoned (in the last year the calendar holds) is no year
    // either: the run would otherwise stop after the masters were sent.
    if (!company.startingFrom || !company.syncTo()) {
        // Nothing has been sent and no reporter exists yet, so this return has no run to close.
        SyncSummary unknownYear;
        unknownYear.status = RunStatus::failed;
        unknownYear.reason = QStringLiteral("Tally did not report the company's financial year");
        co_return unknownYear;
    }
    reporter = std::make_unique<RunReporter>(inputs.api, inputs.log, inputs.companyOpen, company.name);
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and both the settling and stop have to be awaited.
    std::exception_ptr failure;
    try {
        co_await steps(company);
    } catch (...) {
        failure = std::current_exception();
    }
    // Done on success and failure alike: the calls ahead use the catalog and stagers this engine
    // owns, so they are waited for before the run is summed up and the engine can go.
    ahead.close();
    co_await ahead.settled();
    if (failure) {
        // The session may have ended under a call made ahead of the vouchers, and every call after it is
        // then refused as not signed in: the run stops for the end the service gave.
        const std::optional<ApiException> refusal = refusalOf(failure);
        if (refusal && refusal->sessionEnded() && inputs.api.sessionEnd()) {
            failure = std::make_exception_ptr(*inputs.api.sessionEnd());
        }
        SyncSummary stopped = co_await stop(failure);
        co_return stopped;
    }
    SyncSummary finished;
    // The same rule by which steps chooses the status for finish; change both together, or the
    // summary and the service tell different results.
    finished.status = reporter->errors() == 0 ? RunStatus::success : RunStatus::partial;
    finished.groups = progress.groupsOk;
    finished.ledgers = progress.ledgersOk;
    finished.vouchers = progress.vouchersOk;
    finished.errors = reporter->errors();
    finished.clientsAnswered = clientsAnswered;
    finished.cancelledRechecked = recheck;
    finished.twoWayChecked = twoWayChecked;
    finished.problems = reporter->problems();
    co_return finished;
}

// The order matters: registerRun supplies the ids and nature, checkTwoWay decides whether anything
// is proposed, and the groups must be known before ledgers are classified. finish comes last, so a
// throw in an earlier step leaves the closing to stop.
Task<> SyncEngine::steps(TallyCompany company) {
    co_await registerRun(company);
    co_await checkTwoWay();
    reporter->clearLastNote();
    co_await sendGroups(company.guid);
    const QList<TallyLedger> ledgers = co_await readLedgers();
    co_await sendLedgers(ledgers);
    if (approvalsOn) {
        co_await proposeParties(ledgers);
        co_await buildStagers();
    }
    // Asking for a recheck is not enough: with two-way sync off or no stager built it stays false,
    // and the summary then tells the caller that the cancelled vouchers were not rechecked.
    recheck = inputs.recheckCancelled && approvalsOn && !stagers.empty();
    // A run in which no voucher changed finishes with the mark it started from, never with 0.
    progress.voucherHigh = companyState.lastVoucherAlterId;
    VoucherPass pass(VoucherPass::Context{
        .source = inputs.source,
        .api = inputs.api,
        .reporter = *reporter,
        .stagers = stagers,
        .progress = progress,
        .ahead = ahead,
        .companyId = companyState.companyId,
        .lastVoucherAlterId = companyState.lastVoucherAlterId,
        .recheck = recheck,
        .batchesInFlight = inputs.batchesInFlight,
        .proposalsInFlight = inputs.proposalsInFlight,
    });
    // Both dates are present here, since run turned away a company without them.
    co_await pass.run(*company.startingFrom, *company.syncTo());
    co_await finish(reporter->errors() == 0 ? RunStatus::success : RunStatus::partial);
}

Task<> SyncEngine::registerRun(TallyCompany company) {
    progress.moveTo(registeringStage);
    reporter->log(QStringLiteral("Registering %1").arg(company.name));
    companyState = co_await inputs.api.registerCompany(company);
    // runId is set once the service has answered. If registering or starting fails, it stays empty
    // and stop does not try to close a run.
    runId = co_await inputs.api.runStart(companyState.companyId);
    reporter->setRunId(*runId);
    nature = std::make_unique<GroupNature>(inputs.source, inputs.api, companyState.companyId, ahead);
}

// A refusal lets the run go on one way, except when the session has ended, which would fail the
// later calls too. twoWayChecked is set only by an answer, so "off" and "could not be checked"
// stay apart in the summary. Failures other than ApiException pass on and stop the run.
Task<> SyncEngine::checkTwoWay() {
    try {
        const TwoWayState twoWay = co_await inputs.api.twoWay();
        twoWayChecked = true;
        approvalsOn = twoWay.enabled;
        if (!approvalsOn) {
            const QString why =
                twoWay.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(twoWay.reason);
            reporter->log(QStringLiteral("Two-way sync is off%1; nothing is sent for approval").arg(why));
        }
    } catch (const ApiException& refusal) {
        if (refusal.sessionEnded()) {
            throw;
        }
        approvalsOn = false;
        reporter->log(QStringLiteral("Two-way sync not checked: %1; nothing is sent for approval")
                          .arg(refusal.message()));
    }
}

Task<> SyncEngine::sendGroups(QString companyGuid) {
    progress.moveTo(readingGroupsStage);
    co_await reporter->checkOpen();
    const QList<TallyGroup> groups = co_await inputs.source.groups();
    // nature gets the whole list before it is asked for a record here, or for debtors and
    // creditors in the ledger steps.
    nature->setGroups(groups);
    // The mark starts from the last one and can only rise. From 120, groups altered at 90 and 135
    // leave it at 135; if the second is skipped for its unknown nature, it stays at 120.
    progress.masterHigh = companyState.lastMasterAlterId;
    QList<Json> records;
    for (const TallyGroup& group : groups) {
        std::optional<Json> record = nature->groupRecord(group);
        if (!record) {
            co_await reporter->skip(QStringLiteral("group"), group.guid, unknownNatureText(group));
            continue;
        }
        progress.masterHigh = std::max(progress.masterHigh, group.alterId);
        records.append(std::move(*record));
    }
    // This added record goes out with the groups but does not touch the mark.
    if (std::optional<Json> vendor = nature->vendorGroupRecord(companyGuid)) {
        records.append(std::move(*vendor));
    }

    progress.moveTo(sendingGroupsStage);
    const PushOutcome pushed =
        co_await reporter->push(UpsertKind::group, companyState.companyId, *runId, records, masterBatch);
    progress.groupsOk = pushed.ok;
    progress.changed();
    reporter->addErrors(pushed.failed);
    reporter->log(QStringLiteral("Groups: %1 ok, %2 failed").arg(pushed.ok).arg(pushed.failed));
}

Task<QList<TallyLedger>> SyncEngine::readLedgers() {
    progress.moveTo(readingLedgersStage);
    co_await reporter->checkOpen();
    // The mark from registration is used, not progress.masterHigh, which the groups may have
    // raised. With a mark of 100 and a group altered at 140, a ledger altered at 120 would
    // otherwise be missed.
    const qint64 afterAlter = companyState.lastMasterAlterId;
    QList<TallyLedger> ledgers = co_await inputs.source.ledgers(afterAlter);
    // At mark 0 the first read already asked for every ledger, so a second one would add nothing.
    if ((inputs.sendClients || inputs.sendVendorContacts) && afterAlter > 0) {
        // Parties that have never been sent with their contacts go now, changed or not.
        QSet<QString> listed;
        for (const TallyLedger& ledger : ledgers) {
            listed.insert(ledger.guid);
        }
        const QList<TallyLedger> everyLedger = co_await inputs.source.ledgers(0);
        for (const TallyLedger& ledger : everyLedger) {
            const bool unsentParty = (inputs.sendClients && nature->isDebtor(ledger.parent)) ||
                                     (inputs.sendVendorContacts && nature->isCreditor(ledger.parent));
            // listed keeps a ledger from going twice. If A has changed and the full list is A, B
            // and C, with B an unsent debtor and C no party, the result is A and B.
            if (unsentParty && !listed.contains(ledger.guid)) {
                listed.insert(ledger.guid);
                ledgers.append(ledger);
            }
        }
    }
    co_return ledgers;
}

Task<> SyncEngine::sendLedgers(QList<TallyLedger> ledgers) {
    QList<Json> records;
    for (const TallyLedger& ledger : ledgers) {
        records.append(nature->ledgerRecord(ledger));
        // Raised for each ledger before the push, whatever the answer will be. An older party
        // added by readLedgers cannot lower it, because of the max. The lowest unanswered ledger
        // is stored beside it in progress, from which finish takes its mark.
        progress.masterHigh = std::max(progress.masterHigh, ledger.alterId);
    }
    progress.moveTo(sendingLedgersStage);
    const PushOutcome pushed =
        co_await reporter->push(UpsertKind::ledger, companyState.companyId, *runId, records, masterBatch);
    progress.ledgersOk = pushed.ok;
    progress.changed();
    progress.unansweredLedger = pushed.lowestUnanswered;
    clientsAnswered = pushed.clientsAnswered;
    reporter->addErrors(pushed.failed);
    reporter->log(QStringLiteral("Ledgers: %1 ok, %2 failed").arg(pushed.ok).arg(pushed.failed));
}

// Works on the ledgers this run sends, changed ones and parties not yet sent, rather than on the
// whole company.
Task<> SyncEngine::proposeParties(QList<TallyLedger> ledgers) {
    QList<TallyLedger> parties;
    for (const TallyLedger& ledger : ledgers) {
        if (nature->isCreditor(ledger.parent) || nature->isDebtor(ledger.parent)) {
            parties.append(ledger);
        }
    }
    VendorContacts contacts(inputs.api, *reporter);
    const int contactsRefused = co_await contacts.stageContacts(companyState.companyId, parties);
    // Counted before the details are staged, so these refusals are in the total even if the next
    // call throws.
    reporter->addErrors(contactsRefused);
    const int detailsRefused = co_await contacts.stageDetails(companyState.companyId, parties);
    reporter->addErrors(detailsRefused);
}

Task<> SyncEngine::buildStagers() {
    co_await reporter->checkOpen();
    // Read in full again, since the list from readLedgers may hold only part of the ledgers.
    // nature must have them before the factory runs, because the stagers are handed nature to
    // classify by.
    const QList<TallyLedger> everyLedger = co_await inputs.source.ledgers(0);
    nature->setLedgers(everyLedger);
    if (!inputs.stagerFactory) {
        co_return;
    }
    // The tap borrows the reporter and the stagers borrow the catalog and nature. That holds
    // because stagers is declared after all three in the class and is therefore destroyed first.
    RunReporter* notes = reporter.get();
    catalog = std::make_unique<AccountCatalog>(inputs.api, ahead);
    stagers = inputs.stagerFactory(StagerInputs{
        .api = inputs.api,
        .catalog = *catalog,
        .companyId = companyState.companyId,
        .tap = [notes](const QString& line) { notes->tap(line); },
        .branch = inputs.branch,
        .nature = *nature,
        .memories = inputs.memories,
    });
}

Task<> SyncEngine::finish(RunStatus status) {
    const RunFinish closing{
        .runId = *runId,
        .status = status,
        .groups = progress.groupsOk,
        .ledgers = progress.ledgersOk,
        .vouchers = progress.vouchersOk,
        .errors = reporter->errors(),
        .masterAlterId = progress.masterMark(),
        .voucherAlterId = progress.voucherMark(),
    };
    co_await inputs.api.runFinish(closing);
}

Task<SyncSummary> SyncEngine::stop(std::exception_ptr failure) {
    const StopWords words = wordsOf(failure);
    reporter->log(QStringLiteral("Sync stopped: %1").arg(words.raw));
    const QString stopText = QStringLiteral("Stopped while %1: %2").arg(progress.stage, words.reason);
    reporter->problem(stopText);
    // The stop itself counts as one error: two errors before it are reported as three, both to the
    // service and in the summary.
    const qint64 errors = reporter->errors() + 1;
    if (runId) {
        // The run is closed as well as it can be; the stop is already told, whatever these answer.
        try {
            co_await inputs.api.addError(*runId, QStringLiteral("run"), std::nullopt, stopText);
        } catch (...) {
        }
        // A try of its own, so that a failed addError does not keep the run from being closed.
        try {
            // The counts reached so far are sent, but no marks, even though progress may already
            // hold one from the groups or ledgers.
            const RunFinish closing{
                .runId = *runId,
                .status = words.status,
                .groups = progress.groupsOk,
                .ledgers = progress.ledgersOk,
                .vouchers = progress.vouchersOk,
                .errors = errors,
                .masterAlterId = 0,
                .voucherAlterId = 0,
            };
            co_await inputs.api.runFinish(closing);
        } catch (...) {
        }
    }
    // Built from the same words and counts as the closing above. The flags for clients, recheck
    // and two-way sync are not copied, even if they were set before the stop.
    SyncSummary stopped;
    stopped.status = words.status;
    stopped.groups = progress.groupsOk;
    stopped.ledgers = progress.ledgersOk;
    stopped.vouchers = progress.vouchersOk;
    stopped.errors = errors;
    stopped.reason = words.reason;
    stopped.problems = reporter->problems();
    co_return stopped;
}

// client is borrowed and used without a null test, so it must be valid until the task ends;
// company is taken by value because it is read after the wait.
Task<bool> companyStillOpen(TallyClient* client, TallyCompany company) {
    const QByteArray reply = co_await client->request(TallyClient::companiesRequest);
    co_return TallyClient::lists(TallyClient::parseCompanies(reply), company);
}
