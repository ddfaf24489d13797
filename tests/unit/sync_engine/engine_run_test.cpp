// Whole runs of the engine against both simulators: what the service received, in what order and in what
// batches, and the summary, problems and log lines of the run.
#include "engine_fixture.h"

#include "kovra_sim/faults.h"
#include "tally/tally_xml.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine_testing;

namespace {

// Tally's own groups, "Local Debtors" and the "Vendor" group that the run adds.
constexpr qint64 groupsSent = 28 + 1 + 1;
// The company's own ledgers, as the first full run lists them: Cash, HDFC Bank, Sales, Purchases,
// Rent, Acme Tools and Bharat Steel. A test that adds ledgers counts from here, such as 7 + 443 =
// 450.
constexpr qint64 ledgersSent = 7;

// Derives expected values from the simulated company and renders Tally's requests as short
// strings, so that a test can compare the whole traffic of a run as one list. "open?" is an open
// check, "ledgers>N" and "vouchers FROM-TO>N" are reads of what changed after AlterID N.
class EngineRun : public EngineFixture {
protected:
    // The name must be that of a ledger in the model, because the search result is dereferenced
    // directly. The reference points into the model's vector and lasts only as long as that vector
    // is left alone.
    const tallysim::Ledger& ledgerNamed(const std::string& name) const {
        return *std::find_if(model.ledgers.begin(), model.ledgers.end(),
                             [&name](const tallysim::Ledger& each) { return each.name == name; });
    }
    // Groups and ledgers share one mark, the masterAlterId of the finish call, so the highest
    // value is taken over both lists. With neither groups nor ledgers the result is 0.
    std::int64_t highestMasterAlterId() const {
        std::int64_t highest = 0;
        for (const tallysim::Group& group : model.groups) {
            highest = std::max(highest, group.alterId);
        }
        for (const tallysim::Ledger& ledger : model.ledgers) {
            highest = std::max(highest, ledger.alterId);
        }
        return highest;
    }
    // Vouchers have a mark of their own, so that a changed ledger does not move the point from
    // which vouchers are read. Without vouchers the result is 0.
    std::int64_t highestVoucherAlterId() const {
        std::int64_t highest = 0;
        for (const tallysim::Voucher& voucher : model.vouchers) {
            highest = std::max(highest, voucher.alterId);
        }
        return highest;
    }
    // The months of the year as Tally is asked for them, each after an open check, with the filter.
    static std::vector<std::string> monthReads(int afterAlter) {
        // Whole calendar months with both end days included, April 2024 to March 2025; February
        // ends on the 28th. The dates are literals, so an error in the engine's month arithmetic
        // cannot repeat itself in the expectation.
        const char* const ranges[] = {"20240401-20240430", "20240501-20240531", "20240601-20240630",
                                      "20240701-20240731", "20240801-20240831", "20240901-20240930",
                                      "20241001-20241031", "20241101-20241130", "20241201-20241231",
                                      "20250101-20250131", "20250201-20250228", "20250301-20250331"};
        std::vector<std::string> reads;
        for (const char* range : ranges) {
            // With 0 as the filter the first entry becomes "vouchers 20240401-20240430>0".
            reads.push_back(std::string("vouchers ") + range + ">" + std::to_string(afterAlter));
        }
        return reads;
    }
    // Tally's requests without the open checks.
    std::vector<std::string> tallyReads() const {
        // Works on a copy and keeps the order of what remains, so the result can still be compared
        // as a sequence.
        std::vector<std::string> reads = tallyRequests();
        std::erase(reads, "open?");
        return reads;
    }
};

// Pins the complete traffic of a run that starts with both marks at 0. A change to the order of
// calls, to the batching or to the number of open checks fails here first, and the expected lists
// below then have to change together.
TEST_F(EngineRun, FirstFullRunSendsEveryGroupLedgerAndVoucherAndClosesTheRun) {
    const SyncSummary summary = runEngine();

    // The whole summary is compared, so an unexpected problem or a flag that flips fails too. The
    // groups are 28 + 1 + 1 = 30.
    EXPECT_EQ(summary, (SyncSummary{.status = RunStatus::success,
                                    .groups = groupsSent,
                                    .ledgers = ledgersSent,
                                    .vouchers = 4,
                                    .errors = 0,
                                    .reason = std::nullopt,
                                    .clientsAnswered = true,
                                    .cancelledRechecked = false,
                                    .twoWayChecked = true,
                                    .problems = {}}));
    EXPECT_EQ(summary.text(), QStringLiteral("success: 30 groups, 7 ledgers, 4 vouchers, 0 errors"));

    // Groups come before the ledgers that name them, and ledgers before the vouchers that use
    // them. The contacts of both parties go before the details of either. No error report appears
    // in the list because nothing failed.
    EXPECT_EQ(servicePaths(),
              (std::vector<std::string>{registerPath, runStartPath, twoWayPath, groupPath, ledgerPath,
                                        contactPath, contactPath, detailsPath, detailsPath, voucherPath,
                                        voucherPath, voucherPath, voucherPath, finishPath}));
    const kovrasim::Json start = bodiesTo(runStartPath).front();
    // The id is taken from the service's own record of its latest run, which ties the finish call
    // to the run that the service opened.
    const std::int64_t runId = kovra->service().dump().at("runs").back().at("id");
    EXPECT_EQ(start.at("agentVersion"), "0.2.5");
    // Comparing the dumped text makes a missing field, an extra field and a number of another form
    // all fail.
    EXPECT_EQ(bodiesTo(finishPath).front().dump(),
              (kovrasim::Json{{"runId", runId},
                              {"status", "success"},
                              {"groups", groupsSent},
                              {"ledgers", ledgersSent},
                              {"vouchers", 4},
                              {"errors", 0},
                              {"masterAlterId", highestMasterAlterId()},
                              {"voucherAlterId", highestVoucherAlterId()}})
                  .dump());

    // The added "Vendor" group goes last, after the groups read from Tally, and its GUID is built
    // from the company's GUID plus a fixed ending.
    const std::vector<std::string> groupGuids = upsertedGuids(groupPath);
    ASSERT_EQ(groupGuids.size(), static_cast<std::size_t>(groupsSent));
    EXPECT_EQ(groupGuids.front(), model.groups.front().guid) << "groups go in Tally's order";
    EXPECT_EQ(groupGuids.back(), model.guid + "-vendor-group");
    EXPECT_EQ(ledgerNamesSent(), (std::vector<std::string>{"Cash", "HDFC Bank", "Sales", "Purchases", "Rent",
                                                           "Acme Tools", "Bharat Steel"}));
    // The last ledger sent is Bharat Steel. It names the "Vendor" group that the run itself added,
    // so the group upsert has to come first.
    const kovrasim::Json supplier = bodiesTo(ledgerPath).front().at("ledgers").back();
    EXPECT_EQ(supplier.at("group"), "Vendor");
    // The four vouchers fall in April, May, June and August, one in each, which gives four batches
    // of one.
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"SI/1", "RC/1", "PU/1", "PY/1"}));
    EXPECT_EQ(batchSizes(voucherPath), (std::vector<std::size_t>{1, 1, 1, 1})) << "one upsert per month";
    const kovrasim::Json sale = bodiesTo(voucherPath).front().at("vouchers").front();
    EXPECT_EQ(sale.at("date"), "2024-04-05");
    // Compared as text, so the order of the lines and the decimal form of the amounts count as
    // well. Each line carries both sides, with 0.0 on the one not used, and debit and credit both
    // total 1000.
    EXPECT_EQ(
        sale.at("lines").dump(),
        R"([{"ledger":"Acme Tools","debit":1000.0,"credit":0.0},{"ledger":"Sales","debit":0.0,"credit":1000.0}])");

    // In order: check and read of the groups, check for the group batch, check and read of the
    // ledgers, check for the ledger batch, then check and second read of all ledgers for the
    // stagers. That makes eight requests before the first month.
    std::vector<std::string> expectedTally{"open?",     "groups", "open?", "open?",
                                           "ledgers>0", "open?",  "open?", "ledgers>0"};
    const std::vector<std::string> months = monthReads(0);
    for (std::size_t month = 0; month < months.size(); ++month) {
        expectedTally.push_back("open?");
        expectedTally.push_back(months[month]);
        // Indexes 0, 1, 2 and 4 are April, May, June and August, the months with a voucher. Only
        // these have a batch to send, and so a second open check after the read.
        if (month == 0 || month == 1 || month == 2 || month == 4) {
            expectedTally.push_back("open?");
        }
    }
    EXPECT_EQ(tallyRequests(), expectedTally)
        << "an open check before the groups, the ledgers, the stagers' ledgers, each month and each batch";
    // The eight requests before the months take indexes 0 to 7 and April's open check takes 8, so
    // index 9 is April's read. Its body is compared in full, because the short strings leave out
    // the company name and the exact XML.
    EXPECT_EQ(tally->simulator().requests()[8 + 1].body,
              TallyXml::vouchersRequest(listed.name, QDate(2024, 4, 1), QDate(2024, 4, 30), 0).toStdString());

    EXPECT_EQ(log.front(), QStringLiteral("Registering Engine Test Traders"));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Groups:")), QStringList{"Groups: 30 ok, 0 failed"});
    EXPECT_EQ(logLinesStarting(QStringLiteral("Ledgers:")), QStringList{"Ledgers: 7 ok, 0 failed"});
    // Only the customer gets a client line; Bharat Steel is a supplier.
    EXPECT_EQ(logLinesStarting(QStringLiteral("Client Acme Tools: ")).size(), 1);
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers")),
              (QStringList{"Vouchers: reading changes after AlterID 0", "Vouchers 2024-04: 1 ok, 0 failed",
                           "Vouchers 2024-05: 1 ok, 0 failed", "Vouchers 2024-06: 1 ok, 0 failed",
                           "Vouchers 2024-08: 1 ok, 0 failed", "Vouchers: Tally returned 4"}))
        << "a month without vouchers logs nothing";
    // Checks the mark as the service stored it, not just as it was sent, since the next run starts
    // from the stored value.
    EXPECT_EQ(serviceCompany().at("lastVoucherAlterId"), highestVoucherAlterId());
}

// The second run must filter on the marks stored by the first. One ledger and one old voucher
// change and one voucher is new, so ledgers and vouchers are each seen to be filtered by their own
// mark.
TEST_F(EngineRun, IncrementalRunSendsOnlyWhatChanged) {
    // The marks read below exist only after a successful run, so the test ends here if the first
    // one fails.
    ASSERT_EQ(runEngine().status, RunStatus::success);
    const std::int64_t masterMark = serviceCompany().at("lastMasterAlterId");
    const std::int64_t voucherMark = serviceCompany().at("lastVoucherAlterId");
    std::int64_t rentAlterId = 0;
    changeCompany([&rentAlterId](tallysim::Company& company) {
        tallysim::Ledger& rent = company.ledgers[*company.findLedger("Rent")];
        rent.openingBalance = -50000;
        // The company numbers ledgers and vouchers from one counter. Rent takes its number before
        // the vouchers do, and the last check of this test relies on that order.
        rent.alterId = rentAlterId = company.nextAlterId();
        tallysim::Voucher& sale = company.vouchers.front();
        sale.narration = "Corrected";
        sale.alterId = company.nextAlterId();
        addVoucher(company, {{2024, 9, 3}, "Journal", "JV/1", {{"Rent", -1000}, {"Cash", 1000}}});
    });
    // Drops the first run's traffic, so that the lists below hold the second run alone.
    clearRequests();

    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.status, RunStatus::success) << summary.problems.join("\n").toStdString();
    EXPECT_EQ(summary.ledgers, 1);
    EXPECT_EQ(summary.vouchers, 2);
    EXPECT_EQ(ledgerNamesSent(), std::vector<std::string>{"Rent"});
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"SI/1", "JV/1"}));
    EXPECT_EQ(upsertedGuids(groupPath).size(), static_cast<std::size_t>(groupsSent))
        << "groups go every time";
    // The first ledger read asks only for changes after the master mark. The second, for the
    // stagers, still asks for every ledger, since parties that did not change may need proposing
    // too.
    std::vector<std::string> expected{"groups", "ledgers>" + std::to_string(masterMark), "ledgers>0"};
    const std::vector<std::string> months = monthReads(static_cast<int>(voucherMark));
    expected.insert(expected.end(), months.begin(), months.end());
    EXPECT_EQ(tallyReads(), expected);
    EXPECT_EQ(logLinesStarting(QStringLiteral("Vouchers: reading")),
              QStringList{QStringLiteral("Vouchers: reading changes after AlterID %1").arg(voucherMark)});
    // Rent is the only master that changed, so its AlterID becomes the new master mark. The
    // voucher mark ends higher, because both vouchers were numbered after Rent.
    EXPECT_EQ(bodiesTo(finishPath).back().at("masterAlterId"), rentAlterId);
    EXPECT_GT(bodiesTo(finishPath).back().at("voucherAlterId").get<std::int64_t>(), rentAlterId);
}

// With no changed record to take a mark from, the finish has to repeat the old marks. If it sent
// 0, the next run would read the whole company again.
TEST_F(EngineRun, ARunWithNothingChangedFinishesWithTheMarksItStartedFrom) {
    ASSERT_EQ(runEngine().status, RunStatus::success);
    const std::int64_t masterMark = serviceCompany().at("lastMasterAlterId");
    const std::int64_t voucherMark = serviceCompany().at("lastVoucherAlterId");
    // Rules out a test that passes merely because both marks are 0.
    ASSERT_GT(voucherMark, 0);
    clearRequests();

    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.status, RunStatus::success);
    EXPECT_EQ(summary.vouchers, 0);
    EXPECT_EQ(bodiesTo(finishPath).back().at("masterAlterId"), masterMark);
    EXPECT_EQ(bodiesTo(finishPath).back().at("voucherAlterId"), voucherMark);
    EXPECT_EQ(serviceCompany().at("lastVoucherAlterId"), voucherMark);
}

// A record that the service's reply does not mention counts as failed, and the mark stays below
// it. Both halves are needed: the first run shows where the marks stop, the next one shows that
// this is low enough to read the lost records again.
TEST_F(EngineRun, RecordsLeftWithoutAVerdictFailAndAreSentAgainByTheNextRun) {
    ASSERT_EQ(runEngine().status, RunStatus::success);
    std::string rentGuid;
    std::string cashGuid;
    std::int64_t rentAlterId = 0;
    std::int64_t cashAlterId = 0;
    std::int64_t journalAlterId = 0;
    std::int64_t lastJournalAlterId = 0;
    changeCompany([&](tallysim::Company& company) {
        tallysim::Ledger& rent = company.ledgers[*company.findLedger("Rent")];
        // Rent is numbered before Cash on purpose: the ledger that gets lost must lie below one
        // that arrives, or holding the mark back would not show.
        rent.alterId = rentAlterId = company.nextAlterId();
        rentGuid = rent.guid;
        tallysim::Ledger& cash = company.ledgers[*company.findLedger("Cash")];
        cash.alterId = cashAlterId = company.nextAlterId();
        cashGuid = cash.guid;
        addVoucher(company, {{2024, 9, 3}, "Journal", "JV/1", {{"Rent", -1000}, {"Cash", 1000}}});
        journalAlterId = company.vouchers.back().alterId;
        // JV/1 is in September and JV/2 in October, so they go in separate batches and the empty
        // answer set up below hits JV/1 alone.
        addVoucher(company, {{2024, 10, 3}, "Journal", "JV/2", {{"Rent", -2000}, {"Cash", 2000}}});
        lastJournalAlterId = company.vouchers.back().alterId;
    });
    // A successful reply that names Cash and leaves Rent out, although both were in the batch.
    const kovrasim::Json onlyCash = {
        {"status", 1},
        {"message", ""},
        {"data", {{"results", kovrasim::Json::array({{{"guid", cashGuid}, {"action", "updated"}}})}}}};
    // Both faults apply to one call only. The October batch and the whole next run get the
    // service's normal answers.
    kovra->setFault(ledgerPath, kovrasim::Fault::raw(200, onlyCash.dump()).only(1));
    kovra->setFault(voucherPath,
                    kovrasim::Fault::raw(200, R"({"status":1,"message":"","data":{"results":[]}})").only(1));
    clearRequests();

    const SyncSummary answeredInPart = runEngine();
    EXPECT_EQ(answeredInPart.status, RunStatus::partial) << "records that did not arrive are no success";
    // Cash and JV/2 are the records that arrived; Rent and JV/1 are the two errors.
    EXPECT_EQ(answeredInPart.ledgers, 1);
    EXPECT_EQ(answeredInPart.vouchers, 1);
    EXPECT_EQ(answeredInPart.errors, 2);
    EXPECT_EQ(answeredInPart.problems,
              (QStringList{"ledger Rent: no answer from the service",
                           "Journal JV/1 (2024-09-03): no answer from the service"}));
    EXPECT_TRUE(log.contains(QStringLiteral("ledger %1: no answer from the service").arg(rentGuid.c_str())));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Ledgers:")), QStringList{"Ledgers: 1 ok, 1 failed"});
    const kovrasim::Json closing = bodiesTo(finishPath).back();
    EXPECT_EQ(closing.at("status"), "partial");
    // Reads ask for AlterIDs above the mark. Were Rent 50 and Cash 51, the mark would be 49: 51
    // would skip Rent for good, and even 50 would miss it.
    EXPECT_EQ(closing.at("masterAlterId"), rentAlterId - 1) << "held below the ledger that did not arrive";
    EXPECT_EQ(closing.at("voucherAlterId"), journalAlterId - 1)
        << "held below the voucher that did not arrive";

    clearRequests();
    const SyncSummary next = runEngine();
    EXPECT_EQ(next.status, RunStatus::success) << next.problems.join("\n").toStdString();
    std::vector<std::string> ledgersAgain = ledgerNamesSent();
    // Sorted because this test is about which ledgers go again, not about their order.
    std::sort(ledgersAgain.begin(), ledgersAgain.end());
    EXPECT_EQ(ledgersAgain, (std::vector<std::string>{"Cash", "Rent"}));
    EXPECT_EQ(voucherNumbersSent(), (std::vector<std::string>{"JV/1", "JV/2"}))
        << "upserts are by GUID: what goes twice is harmless, what is lost is not";
    // With every record answered, both marks move up to the highest AlterID read.
    EXPECT_EQ(bodiesTo(finishPath).back().at("masterAlterId"), cashAlterId);
    EXPECT_EQ(bodiesTo(finishPath).back().at("voucherAlterId"), lastJournalAlterId);
}

// The two send flags make a run include the customers or the suppliers even though their ledgers
// did not change. The runs build on each other: each starts from the marks left by the one before.
TEST_F(EngineRun, UnsentPartiesGoWithAnIncrementalRunUntilTheyHaveBeenSentOnce) {
    ASSERT_EQ(runEngine().status, RunStatus::success);
    struct Case {
        bool sendClients;
        bool sendVendorContacts;
        std::vector<std::string> ledgers;
        // How often the full ledger list is read: once for the stagers, and once more if either
        // flag is set. Setting both flags still costs only one extra read.
        int everyLedgerReads;
    };
    const Case cases[] = {
        {false, false, {"Rent"}, 1},
        {true, false, {"Rent", "Acme Tools"}, 2},
        {false, true, {"Rent", "Bharat Steel"}, 2},
        {true, true, {"Rent", "Acme Tools", "Bharat Steel"}, 2},
    };
    for (const Case& each : cases) {
        // Rent is touched in every pass, because the run before has already moved the mark past
        // its last change.
        changeCompany([](tallysim::Company& company) {
            company.ledgers[*company.findLedger("Rent")].alterId = company.nextAlterId();
        });
        // Taken before the run, which moves the mark itself.
        const std::string changed = "ledgers>" + serviceCompany().at("lastMasterAlterId").dump();
        clearRequests();
        const SyncSummary summary =
            runEngine({.sendClients = each.sendClients, .sendVendorContacts = each.sendVendorContacts});
        EXPECT_EQ(summary.status, RunStatus::success);
        EXPECT_EQ(ledgerNamesSent(), each.ledgers) << each.sendClients << each.sendVendorContacts;
        std::vector<std::string> ledgerReads = tallyReads();
        // Leaves the ledger reads only; the group and voucher reads are covered by the tests
        // above.
        std::erase_if(ledgerReads, [](const std::string& read) { return !read.starts_with("ledgers"); });
        std::vector<std::string> expectedReads{changed};
        expectedReads.insert(expectedReads.end(), each.everyLedgerReads, "ledgers>0");
        EXPECT_EQ(ledgerReads, expectedReads)
            << "the changed ledgers, every ledger for the parties, then for the "
               "stagers";
        EXPECT_EQ(summary.clientsAnswered, each.sendClients) << "only customers get a client note";
    }
}

// Covers the split into batches of at most 200: 7 + 443 = 450 ledgers make 200, 200 and 50. The
// company may be closed between two batches, so each one needs a check of its own.
TEST_F(EngineRun, FourHundredFiftyLedgersGoInThreeBatchesEachAfterAnOpenCheck) {
    changeCompany([](tallysim::Company& company) {
        for (int index = 0; index < 443; ++index) {
            tallysim::Ledger ledger;
            ledger.name = "Expense " + std::to_string(index);
            // An expense group, so the added ledgers are no parties and bring no contacts or
            // details into the traffic.
            ledger.parent = "Indirect Expenses";
            company.addLedger(ledger);
        }
    });
    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.status, RunStatus::success);
    EXPECT_EQ(summary.ledgers, 450);
    EXPECT_EQ(batchSizes(ledgerPath), (std::vector<std::size_t>{200, 200, 50}));
    const std::vector<kovrasim::RecordedRequest> calls = serviceCalls();
    for (std::size_t index = 0; index < calls.size(); ++index) {
        if (calls[index].path.ends_with("/upsert")) {
            // An upsert at position index passes if an open check was noted at that same position,
            // which means that no other service call came between the check and the upsert.
            EXPECT_NE(std::find(serviceCallsAtChecks.begin(), serviceCallsAtChecks.end(), index),
                      serviceCallsAtChecks.end())
                << "no open check right before " << calls[index].path << " at " << index;
        }
    }
    const std::vector<std::string> requests = tallyRequests();
    // After the ledger read come three checks for the three batches, then the check and read for
    // the stagers. The eleventh request is April's open check.
    EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 11),
              (std::vector<std::string>{"open?", "groups", "open?", "open?", "ledgers>0", "open?", "open?",
                                        "open?", "open?", "ledgers>0", "open?"}));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Ledgers:")), QStringList{"Ledgers: 450 ok, 0 failed"});
}

// Two failures that look alike are handled differently. The engine itself skips the group and
// never sends it; the ledger below it is sent and the service turns it down.
TEST_F(EngineRun, AGroupWithoutANatureIsSkippedAndItsLedgerRejected) {
    std::string orphanGuid;
    std::string lostGuid;
    std::int64_t lostAlterId = 0;
    changeCompany([&](tallysim::Company& company) {
        // The parent "Misc Stuff" does not lead up to a primary group of Tally, so the nature
        // cannot be derived from the chain.
        orphanGuid = company.addGroup("Orphans", "Misc Stuff").guid;
        tallysim::Ledger lost;
        lost.name = "Lost Ledger";
        lost.parent = "Orphans";
        // GUID and AlterID are read from the ledger that addLedger returns, not from the local one
        // that was passed in.
        const tallysim::Ledger& added = company.addLedger(lost);
        lostGuid = added.guid;
        lostAlterId = added.alterId;
    });
    const SyncSummary summary = runEngine();

    const QString natureText =
        QStringLiteral("Cannot tell the nature of group \"Orphans\": its parent chain does "
                       "not end in a Tally primary group");
    EXPECT_EQ(summary.status, RunStatus::partial);
    // One error for the skipped group and one for the rejected ledger. The group log line still
    // says 0 failed, because it counts only groups that were sent.
    EXPECT_EQ(summary.errors, 2);
    EXPECT_EQ(summary.groups, groupsSent);
    EXPECT_EQ(summary.ledgers, ledgersSent);
    EXPECT_EQ(summary.problems, (QStringList{natureText, "ledger Lost Ledger: Unknown group \"Orphans\""}));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Skipped group %1: %2").arg(QString::fromStdString(orphanGuid), natureText)));
    EXPECT_TRUE(log.contains(
        QStringLiteral("ledger %1: Unknown group \"Orphans\"").arg(QString::fromStdString(lostGuid))));
    EXPECT_EQ(logLinesStarting(QStringLiteral("Groups:")), QStringList{"Groups: 30 ok, 0 failed"});
    EXPECT_EQ(logLinesStarting(QStringLiteral("Ledgers:")), QStringList{"Ledgers: 7 ok, 1 failed"});

    const std::vector<kovrasim::Json> reports = bodiesTo(errorPath);
    ASSERT_EQ(reports.size(), 1u) << "the skip is reported, the rejection is not";
    EXPECT_EQ(reports[0].at("errors").dump(),
              (kovrasim::Json::array(
                   {{{"entityType", "group"}, {"guid", orphanGuid}, {"message", natureText.toStdString()}}}))
                  .dump());
    const kovrasim::Json finish = bodiesTo(finishPath).front();
    EXPECT_EQ(finish.at("status"), "partial");
    EXPECT_EQ(finish.at("errors"), 2);
    // A rejection is an answer, so unlike a record without a verdict it does not hold the mark
    // back. The ledger is not read as changed again until its AlterID rises.
    EXPECT_GE(finish.at("masterAlterId").get<std::int64_t>(), lostAlterId);
    const std::vector<std::string> groups = upsertedGuids(groupPath);
    EXPECT_EQ(std::find(groups.begin(), groups.end(), orphanGuid), groups.end());
}

// Whether the switch is off or the question itself fails, the run still succeeds and only the
// proposals are left out.
TEST_F(EngineRun, TwoWayOffProposesNothingAndBuildsNoStagers) {
    struct Case {
        std::function<void()> arrange;
        QString line;
    };
    const Case cases[] = {
        {[this] { switchTwoWay(false, "Not on this plan"); },
         "Two-way sync is off (Not on this plan); nothing is sent for approval"},
        {[this] { switchTwoWay(false, ""); }, "Two-way sync is off; nothing is sent for approval"},
        {[this] { kovra->setFault(twoWayPath, kovrasim::Fault::refuse(std::string("Plan lookup failed"))); },
         "Two-way sync not checked: Plan lookup failed; nothing is sent for approval"},
    };
    for (const Case& each : cases) {
        // Each case starts without the fault of the one before. The switch is set again by the
        // cases that depend on it.
        kovra->clearFaults();
        each.arrange();
        clearRequests();
        bool factoryCalled = false;
        const SyncSummary summary =
            runEngine({.recheckCancelled = true, .stagerFactory = [&](const StagerInputs&) {
                           // Records the call, so the test can show that the factory is not even
                           // asked, which is more than seeing no proposals arrive.
                           factoryCalled = true;
                           return Stagers{};
                       }});
        EXPECT_EQ(summary.status, RunStatus::success) << each.line.toStdString();
        // The recheck was asked for in the options, but it does not take place without two-way
        // sync.
        EXPECT_FALSE(summary.cancelledRechecked);
        EXPECT_FALSE(factoryCalled);
        EXPECT_TRUE(log.contains(each.line)) << each.line.toStdString();
        EXPECT_TRUE(kovra->requestsTo(contactPath).empty());
        EXPECT_TRUE(kovra->requestsTo(detailsPath).empty());
        const std::vector<std::string> reads = tallyReads();
        // The one read left is that of the ledgers to send; the second one, for the stagers, is
        // gone.
        EXPECT_EQ(std::count_if(reads.begin(), reads.end(),
                                [](const std::string& read) { return read.starts_with("ledgers"); }),
                  1)
            << "no second read of the ledgers for stagers";
    }
}

// Both kinds of proposal follow the order of the ledgers, so index 0 is Acme Tools and index 1 is
// Bharat Steel.
TEST_F(EngineRun, PartiesAreProposedWithTheirContactsThenDetails) {
    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.status, RunStatus::success);
    const std::vector<kovrasim::Json> contacts = bodiesTo(contactPath);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].at("ledgerGuid"), ledgerNamed("Acme Tools").guid);
    EXPECT_EQ(contacts[1].at("ledgerGuid"), ledgerNamed("Bharat Steel").guid);
    const std::vector<kovrasim::Json> details = bodiesTo(detailsPath);
    ASSERT_EQ(details.size(), 2u);
    EXPECT_EQ(details[0].at("pincode"), "411001");
    EXPECT_EQ(details[0].at("gst"), "27ABCDE1234F1Z5");
}

// Each fault hits the first call to its path, which is the one for Acme Tools. Its details are
// tried although its contact was refused, Bharat Steel is not affected, and the run ends as
// partial instead of stopping.
TEST_F(EngineRun, RefusedContactsAndDetailsAreCountedAndTheRunGoesOn) {
    kovra->setFault(contactPath, kovrasim::Fault::refuse(std::string("Contacts are locked")).only(1));
    kovra->setFault(detailsPath, kovrasim::Fault::refuse(std::string("Details are locked")).only(1));
    const SyncSummary summary = runEngine();
    EXPECT_EQ(summary.status, RunStatus::partial);
    EXPECT_EQ(summary.errors, 2);
    EXPECT_EQ(summary.problems, (QStringList{"Acme Tools: contact not sent: Contacts are locked",
                                             "Acme Tools: details not sent: Details are locked"}));
    EXPECT_EQ(summary.vouchers, 4) << "the vouchers still went";
    EXPECT_EQ(bodiesTo(finishPath).front().at("errors"), 2);
}

} // namespace
