// Two-way sync end to end: the controller with the application's own stagers against tally-sim and
// kovra-sim, across runs, with the memories kept in the controller's settings store in between.

#include "controller_fixture.h"

#include "tally_sim/company_generator.h"
#include "tally_sim/later_work.h"
#include "tally_sim/server.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using controller_testing::ControllerTest;
using testing_support::runTask;

namespace {

const std::string stageAddPath = "/account/tally/stage/add";
const std::string demoName = "Kovra Demo Traders";
// Each entry is the front part of a settings key; memory() appends the company's GUID to it. The
// loops over this list check every kind at once, so a kind missing here would go unchecked.
const QStringList memoryKeys{"receipts_", "payments_", "contras_", "journals_", "sales_", "purchases_"};
// The kinds of voucher that the stagers propose; credit and debit notes go one way.
const std::set<std::string> stagedTypes{"Sales", "Purchase", "Receipt", "Payment", "Journal", "Contra"};

// Splits the demo company's books in two: the part Tally holds at the first run, and the part a
// test puts in with enterLater() afterwards. The helpers read back what the service received in
// the last run and what the controller stored for the next one.
class ControllerTwoWayTest : public controller_testing::RealTallyTest {
protected:
    // Filled once by prepareTally(). Its entries are the vouchers held back and its cancelled list
    // holds GUIDs, and the tests compare the proposals against both.
    tallysim::LaterWork later;

    // The books stop short of the last days of December, which are entered between runs.
    void prepareTally() override {
        // The order matters: the vouchers are first taken out of the company into later, and the
        // simulator is then given later so that enterLater() can put them in. With nothing held
        // back, the second run would have nothing to propose.
        realTally.simulator().withCompany(demoName, [this](tallysim::Company& company) {
            later = tallysim::holdBackFrom(company, tallysim::Date{2026, 12, 24});
        });
        ASSERT_FALSE(later.entries.empty());
        ASSERT_TRUE(realTally.simulator().holdBack(demoName, later));
    }

    SyncSummary syncOnce() {
        // Clearing the record first makes proposals() and upsertedVoucherGuids() speak of this run
        // alone. Without it, the third run of the first test would still show the second run's
        // proposals.
        service.clearRequests();
        runTask(controller->syncNow(), std::chrono::minutes(2));
        EXPECT_TRUE(controller->lastSummary()) << "the run left no summary";
        // A missing summary becomes a failed one, so the caller's status check fails with a
        // readable reason instead of reading an empty optional.
        return controller->lastSummary().value_or(
            SyncSummary{.status = RunStatus::failed, .reason = QStringLiteral("no summary")});
    }

    [[nodiscard]] ScreenMemory memory(const QString& prefix) const {
        // A key that was never stored is read as an empty JSON object, so callers get a memory to
        // examine in either case.
        return ScreenMemory::fromStored(store->text(prefix + guid).value_or(QStringLiteral("{}")));
    }

    // The proposals the service received in the last run, by voucher GUID, with their action.
    [[nodiscard]] std::map<std::string, std::string> proposals() const {
        std::map<std::string, std::string> actions;
        for (const kovrasim::RecordedRequest& request : service.requestsTo(stageAddPath)) {
            const kovrasim::Json body = request.json();
            // Keyed by GUID, so a voucher proposed twice in a run appears once, with its last
            // action.
            actions[body.value("guid", std::string())] = body.value("action", std::string());
        }
        return actions;
    }

    [[nodiscard]] std::set<std::string> upsertedVoucherGuids() const {
        std::set<std::string> guids;
        for (const kovrasim::RecordedRequest& request : service.requestsTo("/account/tally/voucher/upsert")) {
            const kovrasim::Json body = request.json();
            // Unlike a proposal, which has a request of its own, these vouchers travel in batches,
            // and the GUIDs of all batches are merged. The lookups use at(), which throws on a
            // missing field, so a malformed body cannot pass for an empty batch.
            for (const kovrasim::Json& record : body.at("vouchers")) {
                guids.insert(record.at("guid").get<std::string>());
            }
        }
        return guids;
    }

    // The callers' lambdas write to locals by reference and the tests read them right after this
    // returns. A failed ASSERT ends only this helper, not the test that called it.
    void changeCompany(const std::function<void(tallysim::Company&)>& change) {
        ASSERT_TRUE(realTally.simulator().withCompany(demoName, change));
    }
};

TEST_F(ControllerTwoWayTest, TheFirstRunNotesTheBooksAndTheNextProposesWhatTallyAddedSince) {
    const SyncSummary first = syncOnce();
    ASSERT_EQ(first.status, RunStatus::success) << first.text().toStdString();
    EXPECT_TRUE(first.cancelledRechecked);
    for (const auto& [voucherGuid, action] : proposals()) {
        EXPECT_EQ(action, "void") << voucherGuid << ": only removals are proposed while the books are noted";
    }
    // After the first run a memory is filled yet has nothing under sent: what was already in the
    // books is known, but was not proposed.
    for (const QString& key : memoryKeys) {
        EXPECT_TRUE(memory(key).filled()) << key.toStdString();
        EXPECT_TRUE(memory(key).sent.isEmpty()) << key.toStdString();
    }
    EXPECT_TRUE(store->truth(QStringLiteral("cancelledRechecked_") + guid).value_or(false));

    realTally.simulator().enterLater(demoName);
    const SyncSummary second = syncOnce();
    ASSERT_EQ(second.status, RunStatus::success) << second.text().toStdString() << "\n"
                                                 << second.problems.join('\n').toStdString();
    const std::map<std::string, std::string> proposed = proposals();
    const std::set<std::string> upserted = upsertedVoucherGuids();
    std::set<std::string> kindsProposed;
    for (const tallysim::Voucher& entered : later.entries) {
        const bool wasProposed = proposed.contains(entered.guid);
        // The two flags must differ, so this fails both for a voucher that took both roads (true,
        // true) and for one that took neither (false, false).
        EXPECT_NE(wasProposed, upserted.contains(entered.guid))
            << entered.type << " " << entered.number << " goes exactly one road";
        if (wasProposed) {
            EXPECT_EQ(proposed.at(entered.guid), "post") << entered.number;
            EXPECT_TRUE(stagedTypes.contains(entered.type)) << entered.type;
            kindsProposed.insert(entered.type);
        }
    }
    EXPECT_TRUE(kindsProposed.contains("Sales") && kindsProposed.contains("Receipt"))
        << "the demo's last days hold sales and receipts";
    // Checked with ASSERT because front() on an empty list is undefined.
    ASSERT_EQ(later.cancelled.size(), 1u);
    EXPECT_EQ(proposed.at(later.cancelled.front()), "void") << "the sale cancelled that day";
    // The count covers both roads and the cancellation: ten entries and the one cancelled sale
    // would give 11.
    EXPECT_EQ(second.vouchers, static_cast<qint64>(later.entries.size() + later.cancelled.size()));

    // What the service took is remembered, kind by kind, and read back by the next run.
    qint64 remembered = 0;
    for (const QString& key : memoryKeys) {
        remembered += memory(key).sent.size();
    }
    std::size_t posts = 0;
    for (const auto& [voucherGuid, action] : proposed) {
        // Voids are left out because only posts are remembered as sent. Seven posts and one void
        // must leave seven remembered entries across the six memories.
        posts += action == "post" ? 1 : 0;
    }
    EXPECT_EQ(remembered, static_cast<qint64>(posts));
    // The total above would also match if a voucher were remembered under the wrong kind, so one
    // proposed sale is looked up in the sales memory itself.
    EXPECT_TRUE(
        memory(QStringLiteral("sales_"))
            .sent.contains(QString::fromStdString(
                std::find_if(later.entries.begin(), later.entries.end(), [&](const tallysim::Voucher& v) {
                    return v.type == "Sales" && proposed.contains(v.guid);
                })->guid)));

    const SyncSummary third = syncOnce();
    EXPECT_EQ(third.status, RunStatus::success);
    EXPECT_TRUE(proposals().empty()) << "nothing changed, nothing is proposed again";
    EXPECT_EQ(third.vouchers, 0);
}

TEST_F(ControllerTwoWayTest, AVoucherWhoseLedgerHasNoServiceAccountWaitsUntilBothChange) {
    // The books must be noted before the journal is added, since a voucher present at the first
    // run is taken as known and is not proposed.
    ASSERT_EQ(syncOnce().status, RunStatus::success);
    std::string ledgerGuid;
    std::string journalGuid;
    changeCompany([&](tallysim::Company& company) {
        tallysim::Ledger decorations;
        decorations.name = "Festival Decorations";
        decorations.parent = "Indirect Expenses";
        // The GUIDs are given out when a record is added, so they are taken from the returned
        // record. The ledger has to be added before the journal, whose entries look it up by name.
        ledgerGuid = company.addLedger(decorations).guid;
        tallysim::Voucher journal;
        journal.date = tallysim::Date{2026, 12, 20};
        journal.type = "Journal";
        journal.number = "JV/90";
        // The two amounts cancel out, -250000 + 250000 = 0, so the journal balances.
        journal.entries = {{*company.findLedger("Festival Decorations"), -250000},
                           {*company.findLedger("Outstanding Expenses"), 250000}};
        journalGuid = company.addVoucher(journal).guid;
    });
    // The service turns the new ledger down, so it has no account for it when the journal comes.
    const kovrasim::Json refused = {
        {"status", 1},
        {"message", ""},
        {"data",
         {{"results",
           kovrasim::Json::array({{{"guid", ledgerGuid}, {"action", "error"}, {"message", "Busy"}}})}}}};
    // The reply is a success as a whole, with status 1, and carries the error on the single
    // ledger. It is limited to one request, so the ledger can be accepted in the next run.
    service.setFault("/account/tally/ledger/upsert", kovrasim::Fault::raw(200, refused.dump()).only(1));

    const SyncSummary heldBack = syncOnce();
    EXPECT_EQ(heldBack.status, RunStatus::partial);
    EXPECT_EQ(heldBack.errors, 2) << "the refused ledger and the journal held back";
    const QString why = QStringLiteral("Journal JV/90: Kovra has no account \"Festival Decorations\"");
    EXPECT_TRUE(heldBack.problems.contains(why)) << heldBack.problems.join('\n').toStdString();
    EXPECT_FALSE(proposals().contains(journalGuid));
    EXPECT_FALSE(upsertedVoucherGuids().contains(journalGuid)) << "a held-back voucher is not copied one way";
    bool reported = false;
    for (const kovrasim::RecordedRequest& request : service.requestsTo("/account/tally/error/add")) {
        const kovrasim::Json body = request.json();
        for (const kovrasim::Json& error : body.at("errors")) {
            // GUID and message must match on the same record; the ledger's own error must not
            // count as the journal's.
            reported = reported || (error.value("guid", std::string()) == journalGuid &&
                                    error.value("message", std::string()) == why.toStdString());
        }
    }
    EXPECT_TRUE(reported) << "the held-back voucher is reported on the run";
    EXPECT_FALSE(memory(QStringLiteral("journals_")).sent.contains(QString::fromStdString(journalGuid)));

    // Once the ledger is accepted and the journal edited, the journal is proposed.
    changeCompany([&](tallysim::Company& company) {
        // Nothing else in the ledger or the journal changes: a fresh alterId is what makes each
        // count as edited. Both need one, the ledger to be sent again and the journal to be looked
        // at again.
        company.ledgers[*company.findLedger("Festival Decorations")].alterId = company.nextAlterId();
        for (tallysim::Voucher& voucher : company.vouchers) {
            if (voucher.guid == journalGuid) {
                voucher.alterId = company.nextAlterId();
            }
        }
    });
    const SyncSummary proposedAtLast = syncOnce();
    EXPECT_EQ(proposedAtLast.status, RunStatus::success) << proposedAtLast.problems.join('\n').toStdString();
    ASSERT_TRUE(proposals().contains(journalGuid));
    EXPECT_EQ(proposals().at(journalGuid), "post");
    EXPECT_TRUE(memory(QStringLiteral("journals_")).sent.contains(QString::fromStdString(journalGuid)));
}

TEST_F(ControllerTwoWayTest, ASessionThatEndsWhileProposingStopsTheRunAndMarksNothingSent) {
    ASSERT_EQ(syncOnce().status, RunStatus::success);
    realTally.simulator().enterLater(demoName);
    // Set only after the first run, which has to succeed, and not limited to one request as the
    // ledger's refusal was.
    service.setFault(stageAddPath, kovrasim::Fault::endSession(kovrasim::SessionEnd::InvalidSession));

    const SyncSummary stopped = syncOnce();
    // A lost session fails the whole run, whereas a single held-back voucher leaves it partial.
    EXPECT_EQ(stopped.status, RunStatus::failed);
    EXPECT_EQ(stopped.reason, QStringLiteral("Your session has expired. Sign in again."));
    EXPECT_FALSE(controller->signedIn());
    EXPECT_FALSE(controller->syncing());
    EXPECT_EQ(controller->message(), QStringLiteral("Your session has expired. Sign in again."));
    for (const QString& key : memoryKeys) {
        EXPECT_TRUE(memory(key).filled()) << key.toStdString() << ": the memories are saved after a stop";
        EXPECT_TRUE(memory(key).sent.isEmpty()) << key.toStdString() << ": the service took nothing";
    }
}

} // namespace
