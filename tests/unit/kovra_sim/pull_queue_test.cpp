/*
 * Exercises the queue through which approved entries are pulled for Tally and their outcome is
 * reported back. Entries are put straight into the in-process service, while pulls and reports go
 * through its endpoints with the fixture's token. Pulling leaves an entry in place; an accepted
 * report moves it from Approved to Applied or Failed and so takes it out of the queue. The service
 * also records the reports it receives, refused ones included, and the tests compare that record
 * with what was sent.
 */
#include "staging_fixture.h"

#include <vector>

namespace kovra_sim_testing {
namespace {

class PullQueueTest : public StagingFixture {
protected:
    // Entries made on the service for Tally, approved, with their stage ids in the order they were made.
    std::vector<std::int64_t> approved(int count) const {
        std::vector<std::int64_t> ids;
        for (int i = 0; i < count; ++i) {
            // No state is passed, so the entries start out approved; a later test passes "Pending"
            // to get one that is not. The entryId differs per entry: three of them get 5000, 5001
            // and 5002.
            ids.push_back(server->service().addToTally(
                companyId, "Receipt", {{"partyName", "Sharma Stores"}, {"entryId", 5000 + i}}));
        }
        return ids;
    }

    // Returns the stage ids in the order the service hands them out, which the tests compare
    // directly.
    std::vector<std::int64_t> pull(std::int64_t limit) const {
        const Answer answer =
            post("/account/tally/stage/pull",
                 {{"companyId", companyId}, {"companyGuid", "guid-demo"}, {"limit", limit}}, token);
        // An EXPECT is used because a fatal ASSERT works only in functions that return void.
        EXPECT_TRUE(answer.ok()) << answer.body;
        std::vector<std::int64_t> ids;
        const SimJson rows = answer.data()["rs0"];
        for (const SimJson& row : rows) {
            ids.push_back(row["stage_id"]);
        }
        return ids;
    }

    // Builds the body of a written or a refused report. The Tally values derive from the id, so
    // that a test can work them out again: entry 7 reports "t-7" and 1007. The answer is returned
    // unjudged because some callers expect a refusal.
    Answer report(std::int64_t stageId, bool ok) const {
        SimJson body = {
            {"companyId", companyId}, {"companyGuid", "guid-demo"}, {"stageId", stageId}, {"ok", ok}};
        if (ok) {
            body["tallyGuid"] = "t-" + std::to_string(stageId);
            body["alterId"] = stageId + 1000;
        } else {
            body["message"] = "Ledger 'Sharma Stores' does not exist!";
        }
        return post("/account/tally/stage/report", body, token);
    }

    // The record is read from the service's dump and lists the reports in the order they arrived.
    [[nodiscard]] SimJson reports() const { return server->service().dump()["reports"]; }
};

TEST_F(PullQueueTest, HandsOutAtMostAHundredAndKeepsEachUntilItIsReported) {
    // With 230 entries and a cap of 100 the queue empties in pages of 100, 100 and 30, so both
    // full pages and a short last one occur.
    const std::vector<std::int64_t> ids = approved(230);
    const std::vector<std::int64_t> firstPage(ids.begin(), ids.begin() + 100);
    EXPECT_EQ(pull(100), firstPage);
    EXPECT_EQ(pull(1000), firstPage) << "a larger limit still hands out a hundred";
    EXPECT_EQ(pull(100), firstPage) << "nothing leaves the queue by being pulled";
    EXPECT_EQ(pull(7), std::vector<std::int64_t>(ids.begin(), ids.begin() + 7));

    std::vector<std::int64_t> handled;
    // A page is fetched anew after the previous one has been reported in full; the loop ends on
    // the first empty page.
    for (std::vector<std::int64_t> page = pull(100); !page.empty(); page = pull(100)) {
        ASSERT_LE(page.size(), 100u);
        // Keeps a fault from turning into an endless loop: if reported entries came back, the
        // third page would make 200 + 100, more than 230, and end the test.
        ASSERT_LE(handled.size() + page.size(), ids.size()) << "a reported entry came back";
        for (const std::int64_t id : page) {
            // Even ids are reported written and odd ones refused, since both outcomes must take an
            // entry out of the queue.
            ASSERT_TRUE(report(id, id % 2 == 0).ok()) << id;
            handled.push_back(id);
        }
    }
    EXPECT_EQ(handled, ids) << "every entry was handed out once, in the order it was approved";
    EXPECT_EQ(reports().size(), ids.size());
}

TEST_F(PullQueueTest, AnEntryReportedRefusedWaitsUntilItIsApprovedAgain) {
    const std::vector<std::int64_t> ids = approved(2);
    ASSERT_TRUE(report(ids[0], false).ok());
    EXPECT_EQ(entry(ids[0])["stage_status"], "Failed");
    EXPECT_EQ(entry(ids[0])["result_msg"], "Ledger 'Sharma Stores' does not exist!");
    // A failed entry is not offered again by itself; the other entry shows that the queue still
    // works.
    EXPECT_EQ(pull(100), std::vector<std::int64_t>{ids[1]});

    EXPECT_EQ(decide({ids[0]}, "approve")[0]["stage_status"], "Approved");
    // The entry approved again comes back in its old place, ahead of the one that had been waiting
    // all along.
    EXPECT_EQ(pull(100), ids);
    EXPECT_TRUE(report(ids[0], true).ok()) << "each approval is reported once";
    EXPECT_EQ(entry(ids[0])["stage_status"], "Applied");
}

// Both reports here fail on their form, so they must appear in the record but leave the entry
// untouched.
TEST_F(PullQueueTest, AReportRefusedForItsFormIsRecordedAsSent) {
    const std::int64_t id = approved(1)[0];
    const SimJson otherCompany = {
        {"companyId", companyId}, {"companyGuid", "guid-other"}, {"stageId", id}, {"ok", true}};
    // The message is one character over the limit of 255. The id is sent as text to show that the
    // record keeps it as text and does not turn it into a number.
    const SimJson longMessage = {{"companyId", companyId},
                                 {"companyGuid", "guid-demo"},
                                 {"stageId", std::to_string(id)},
                                 {"ok", false},
                                 {"message", std::string(256, 'm')}};
    EXPECT_FALSE(post("/account/tally/stage/report", otherCompany, token).ok());
    EXPECT_FALSE(post("/account/tally/stage/report", longMessage, token).ok());

    // The expected record is each body as sent with the service's answer added under "answer",
    // compared as a whole so that an extra or a changed field fails.
    SimJson expected = SimJson::array({otherCompany, longMessage});
    expected[0]["answer"] = "The company GUID does not match company " + std::to_string(companyId);
    expected[1]["answer"] = "A report message may hold at most 255 characters";
    EXPECT_EQ(reports(), expected);
    EXPECT_EQ(entry(id)["stage_status"], "Approved");
    EXPECT_EQ(pull(100), std::vector<std::int64_t>{id});
}

struct ReportCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* what;
    // The entry reported: 0 the one waiting, 1 one reported written, 2 one reported refused, 3 one still
    // pending approval, 4 an id the service never gave.
    int target;
    bool ok;
    const char* refusal; // empty when the report is taken; "#" stands for the entry's id
};

// Joins the queue helpers with a parameter, so that the cases below start from the same state.
class ReportAnswers : public PullQueueTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportAnswers, AreRecordedWithTheAnswerGiven) {
    // The two reports that follow leave the three entries Approved, Applied and Failed. They also
    // fill records 0 and 1, which is why the report under test is record 2.
    const std::vector<std::int64_t> ids = approved(3);
    ASSERT_TRUE(report(ids[1], true).ok());
    ASSERT_TRUE(report(ids[2], false).ok());
    const std::int64_t pending =
        server->service().addToTally(companyId, "Payment", {{"partyName", "Iyer Agencies"}}, "Pending");
    // Indexed by the case's target. The last id lies 50 beyond the newest one given out, so no
    // entry has it.
    const std::int64_t targets[] = {ids[0], ids[1], ids[2], pending, pending + 50};
    const std::int64_t target = targets[GetParam().target];
    const SimJson before = entry(target);

    const Answer answer = report(target, GetParam().ok);

    std::string refusal = GetParam().refusal;
    // The id is known only at run time, so the mark is replaced here: for entry 4 the text becomes
    // "Entry 4 is not waiting for Tally".
    if (const auto mark = refusal.find('#'); mark != std::string::npos) {
        refusal.replace(mark, 1, std::to_string(target));
    }
    const std::string status = GetParam().ok ? "Applied" : "Failed";
    if (refusal.empty()) {
        EXPECT_TRUE(answer.ok()) << answer.body;
        EXPECT_EQ(entry(target)["stage_status"], status);
    } else {
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.message(), refusal);
        EXPECT_EQ(entry(target), before) << "a refused report changes nothing";
    }
    const SimJson recorded = reports();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[2]["stageId"], target);
    EXPECT_EQ(recorded[2]["companyId"], companyId);
    EXPECT_EQ(recorded[2]["ok"], GetParam().ok);
    EXPECT_EQ(recorded[2]["answer"], refusal.empty() ? status : refusal);
    // What the record holds depends on the report sent, not on its fate: a refused report of
    // success still keeps its "tallyGuid".
    EXPECT_EQ(recorded[2].contains("tallyGuid"), GetParam().ok);
    EXPECT_EQ(recorded[2].contains("message"), !GetParam().ok);
    EXPECT_EQ(recorded[0]["answer"], "Applied");
    EXPECT_EQ(recorded[0]["tallyGuid"], "t-" + std::to_string(ids[1]));
    EXPECT_EQ(recorded[0]["alterId"], ids[1] + 1000);
    EXPECT_EQ(recorded[1]["answer"], "Failed");
    EXPECT_EQ(recorded[1]["message"], "Ledger 'Sharma Stores' does not exist!");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportAnswers,
    ::testing::Values(ReportCase{"WrittenWhileWaiting", 0, true, ""},
                      ReportCase{"RefusedWhileWaiting", 0, false, ""},
                      ReportCase{"WrittenAgain", 1, true,
                                 "ALREADY_DONE: entry # was reported already and is Applied"},
                      ReportCase{"RefusedAfterWritten", 1, false,
                                 "ALREADY_DONE: entry # was reported already and is Applied"},
                      ReportCase{"WrittenAfterRefused", 2, true,
                                 "ALREADY_DONE: entry # was reported already and is Failed"},
                      ReportCase{"NotYetApproved", 3, true, "Entry # is not waiting for Tally"},
                      ReportCase{"UnknownEntry", 4, true, "NOT_FOUND: no entry #"},
                      ReportCase{"UnknownEntryRefused", 4, false, "NOT_FOUND: no entry #"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace kovra_sim_testing
