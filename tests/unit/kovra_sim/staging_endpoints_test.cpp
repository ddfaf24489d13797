/*
 * Drives the staging endpoints in both directions. From Tally, a proposal becomes a pending entry
 * that is listed and then approved or rejected, and an approval either posts it to the books or
 * marks it Failed. Towards Tally, a scan stages entries, a pull hands them out and a report
 * settles them. The backfill links vouchers that were synced one-way before. Within a test the
 * order of calls matters, because each step builds on the entries and books that the earlier ones
 * left.
 */
#include "staging_fixture.h"

namespace kovra_sim_testing {
namespace {

class StagingEndpointsTest : public StagingFixture {};

TEST_F(StagingEndpointsTest, AProposalIsListedAsAPendingEntry) {
    const SimJson proposal = journal("v-1", "JV/1", "1500.00");
    const std::int64_t id = add(proposal);
    const Answer listed = list();
    ASSERT_TRUE(listed.ok()) << listed.body;
    ASSERT_EQ(listed.data()["rs0"].size(), 1u);
    const SimJson row = listed.data()["rs0"][0];
    EXPECT_EQ(row["stage_id"], id);
    EXPECT_EQ(row["stage_status"], "Pending");
    EXPECT_EQ(row["kind"], "Journal");
    EXPECT_EQ(row["action"], "post");
    EXPECT_EQ(row["direction"], "from_tally");
    EXPECT_EQ(row["summary"], "Journal JV/1 of 2026-04-05, 1500.00");
    // The bound is a moment in 1973 when read as milliseconds. A present-day time in seconds is
    // about 1.7 thousand million, far below it, so the wrong unit would fail.
    EXPECT_GT(row["proposed_at"].get<std::int64_t>(), 100000000000) << "milliseconds since 1970";
    EXPECT_EQ(row["payload"], proposal);
    EXPECT_FALSE(row.contains("warning"));
    // The second row set counts entries by status and leaves out statuses that have none.
    EXPECT_EQ(listed.data()["rs1"], SimJson::parse(R"([{"stage_status":"Pending","total":1}])"));
    EXPECT_EQ(listed.data()["hasMore"], false);
    EXPECT_EQ(listed.data()["nextCursor"], nullptr);
}

// Each case takes a well-formed proposal and spoils one thing, so the message can be traced to
// that one change.
TEST_F(StagingEndpointsTest, MalformedProposalsAreRefused) {
    SimJson unbalanced = journal("v-1", "JV/1", "1500.00");
    // One hundredth off is enough to be refused; there is no tolerance for rounding.
    unbalanced["lines"][1]["credit"] = "1499.99";
    SimJson bothSides = journal("v-1", "JV/1", "1500.00");
    bothSides["lines"][0]["credit"] = "1500.00";
    SimJson noDecimals = journal("v-1", "JV/1", "1500.00");
    noDecimals["lines"][0]["debit"] = "1500";
    SimJson numberAmount = receipt("v-2", "100.00");
    // The same value as a JSON number is refused, since amounts travel as text with two decimals.
    numberAmount["amount"] = 100.0;
    SimJson otherType = journal("v-1", "JV/1", "1500.00");
    otherType["kind"] = "Journal (GST)";
    const SimJson badReason = removal(journal("v-1", "JV/1", "1500.00"), "Deleted");
    SimJson badNotes = receipt("v-2", "100.00");
    // The list is present but empty, and that is refused as well.
    badNotes["notes"] = {{"allocations", SimJson::array()}};
    struct Case {
        SimJson proposal;
        std::string message;
    };
    const Case cases[] = {
        {unbalanced, "The lines do not balance: debits 1500.00, credits 1499.99"},
        {bothSides, "Bad request: a line carries either a debit or a credit"},
        {noDecimals, "Bad request: a line's \"debit\" must be an amount with two decimals"},
        {numberAmount, "Bad request: the entry's \"amount\" must be an amount with two decimals"},
        {otherType, "Bad request: \"kind\" must be Journal, Contra, Sales, Purchase, Receipt or Payment"},
        {badReason, "Bad request: \"reason\" must be Cancelled or Optional"},
        {badNotes, "Bad request: \"notes\" must hold a list of allocations"},
    };
    for (const Case& each : cases) {
        const Answer answer = post("/account/tally/stage/add", each.proposal, token);
        EXPECT_EQ(answer.envelope["status"], 0) << each.proposal;
        EXPECT_EQ(answer.message(), each.message);
    }
    // None of the refused proposals may leave an entry behind.
    EXPECT_EQ(list().data()["rs0"].size(), 0u);
}

TEST_F(StagingEndpointsTest, ABillNamesABranchOfTheFirmOrNone) {
    // Hides the fixture's sale(), which is why the body calls it through "this". Without a branch
    // id the key is missing from the proposal, not null.
    const auto sale = [&](const std::optional<SimJson>& branchId) {
        SimJson proposal = this->sale("s-1");
        proposal["branchName"] = "";
        proposal.erase("branchId");
        if (branchId) {
            proposal["branchId"] = *branchId;
        }
        return post("/account/tally/stage/add", proposal, token);
    };
    EXPECT_EQ(sale(SimJson(9)).message(), "Kovra has no branch 9");
    EXPECT_TRUE(sale(SimJson(1)).ok());
    EXPECT_TRUE(sale(SimJson("1")).ok()) << "the id as the service wrote it, in any form";
    EXPECT_TRUE(sale(std::nullopt).ok());
    // The accepted proposals share the guid s-1 and so went into one waiting entry, which is the
    // first row.
    EXPECT_EQ(entry(list().data()["rs0"][0]["stage_id"])["summary"],
              "Sales SI/7 of 2026-04-08, 1180.00, Sharma Stores");
}

TEST_F(StagingEndpointsTest, AVoucherProposedAgainReplacesItsWaitingEntry) {
    const std::int64_t first = add(journal("v-1", "JV/1", "1500.00"));
    const std::int64_t second = add(journal("v-1", "JV/1", "1600.00"));
    EXPECT_EQ(second, first);
    const SimJson row = entry(first);
    EXPECT_EQ(row["payload"]["lines"][0]["debit"], "1600.00");
    EXPECT_EQ(row["warning"], "Changed in Tally after it was first proposed");
    // Approval is the dividing line: before it a new version overwrites the entry, after it a new
    // version gets an entry and a warning of its own.
    decide({first}, "approve");
    const std::int64_t third = add(journal("v-1", "JV/1", "1700.00"));
    EXPECT_NE(third, first) << "an applied entry is not changed";
    EXPECT_EQ(entry(third)["warning"], "An earlier version of this voucher is already in the books");
}

// Seven entries less the rejected one leave six pending, which fill two pages of three exactly.
// The second page must therefore already say that there is no more, without an empty third page.
TEST_F(StagingEndpointsTest, TheListComesInPagesWithACursorAndCountsOverAll) {
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 7; ++i) {
        ids.push_back(add(journal("v-" + std::to_string(i), "JV/" + std::to_string(i), "10.00")));
    }
    decide({ids[0]}, "reject", "Duplicate");
    std::vector<std::int64_t> seen;
    std::optional<std::int64_t> cursor;
    int pages = 0;
    // Follows the cursor until "hasMore" is false. The limit of ten pages ends the loop if the
    // cursor never runs out.
    do {
        const Answer page = list(cursor ? SimJson{{"status", "Pending"}, {"cursor", *cursor}}
                                        : SimJson{{"status", "Pending"}});
        ASSERT_TRUE(page.ok()) << page.body;
        ++pages;
        const SimJson rows = page.data()["rs0"];
        for (const SimJson& row : rows) {
            EXPECT_EQ(row["stage_status"], "Pending");
            seen.push_back(row["stage_id"]);
        }
        // The counts ignore both the status filter and the page: each page reports 6 pending and 1
        // rejected.
        EXPECT_EQ(page.data()["rs1"],
                  SimJson::parse(
                      R"([{"stage_status":"Pending","total":6},{"stage_status":"Rejected","total":1}])"));
        // The cursor is read only when there is more, because on the last page it is null and
        // get() would throw.
        cursor = page.data()["hasMore"] == true ? std::optional(page.data()["nextCursor"].get<std::int64_t>())
                                                : std::nullopt;
    } while (cursor && pages < 10);
    EXPECT_EQ(pages, 2);
    // Comparing whole lists checks the order as well as that no entry is skipped or given twice at
    // the page boundary.
    EXPECT_EQ(seen, std::vector<std::int64_t>(ids.begin() + 1, ids.end()));
    EXPECT_EQ(list({{"limit", 1}}).data()["rs0"].size(), 1u);
    EXPECT_EQ(list({{"status", "Rejected"}}).data()["rs0"][0]["decision_note"], "Duplicate");
}

TEST_F(StagingEndpointsTest, DecisionsAnswerPerEntry) {
    const std::int64_t approved = add(journal("v-1", "JV/1", "10.00"));
    const std::int64_t rejected = add(journal("v-2", "JV/2", "10.00"));
    // Both receipts settle INV-1. Each can be staged while the invoice is open, but approving this
    // one for 1180 leaves 0.00 for the 700 of the next.
    const std::int64_t settling = add(settlingReceipt("r-1", 1180));
    const std::int64_t failing = add(settlingReceipt("r-2", 700));
    EXPECT_EQ(decide({settling}, "approve")[0]["stage_status"], "Applied");

    // One call mixes an entry that succeeds, one that fails and an id that does not exist. The
    // answers come in the order of the ids, and a failure does not stop the rest.
    const SimJson first = decide({approved, failing, 424242}, "approve");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]["stage_status"], "Applied");
    EXPECT_EQ(first[0]["message"].get<std::string>().rfind("Posted as journal entry ", 0), 0u);
    EXPECT_EQ(first[1]["stage_status"], "Failed") << "the invoice was settled after it was proposed";
    EXPECT_EQ(first[1]["message"], "Invoice INV-1 has only 0.00 open");
    EXPECT_EQ(first[2]["message"], "NOT_FOUND: no entry 424242");
    EXPECT_EQ(entry(failing)["result_msg"], "Invoice INV-1 has only 0.00 open");

    const SimJson second = decide({rejected, approved}, "reject", "Entered twice");
    EXPECT_EQ(second[0]["stage_status"], "Rejected");
    EXPECT_EQ(entry(rejected)["decision_note"], "Entered twice");
    // An applied entry cannot be rejected any more; the answer carries its unchanged status beside
    // the message.
    EXPECT_EQ(second[1]["message"], "ALREADY_DONE: the entry is Applied");
    EXPECT_EQ(second[1]["stage_status"], "Applied");
}

TEST_F(StagingEndpointsTest, ScriptedDecisionsFailOrRefuseOnce) {
    const std::int64_t failing = add(journal("v-1", "JV/1", "10.00"));
    const std::int64_t refused = add(journal("v-2", "JV/2", "10.00"));
    // A script holds a status and a message. With a status the entry takes it on; with nullopt the
    // decision is refused and the entry stays Pending.
    server->service().scriptDecision(failing, {"Failed", "Books are closed for April"});
    server->service().scriptDecision(refused, {std::nullopt, "NOLINK: the entry is gone"});
    const SimJson rows = decide({failing, refused}, "approve");
    EXPECT_EQ(rows[0], SimJson({{"stage_id", failing},
                                {"stage_status", "Failed"},
                                {"message", "Books are closed for April"}}));
    EXPECT_EQ(rows[1], SimJson({{"stage_id", refused},
                                {"stage_status", "Pending"},
                                {"message", "NOLINK: the entry is gone"}}));
    // The script was used up by the first decision, so this approval takes the normal course.
    const SimJson again = decide({failing}, "approve");
    EXPECT_EQ(again[0]["stage_status"], "Applied") << "a failed entry may be approved again";
}

TEST_F(StagingEndpointsTest, StaffMayNotDecide) {
    const std::int64_t id = add(journal("v-1", "JV/1", "10.00"));
    const Answer answer =
        post("/account/tally/stage/decide",
             {{"companyId", companyId}, {"ids", {id}}, {"decision", "approve"}}, signIn("staff", "staff"));
    EXPECT_EQ(answer.message(), "Only an Owner or a Partner can decide entries");
    // The refusal must leave the entry untouched, so that somebody else can still decide it below.
    EXPECT_EQ(entry(id)["stage_status"], "Pending");
    EXPECT_EQ(decide({id}, "approve", std::nullopt, signIn("norole", "secret"))[0]["stage_status"], "Applied")
        << "a user without a role may approve";
}

TEST_F(StagingEndpointsTest, AnApprovedReceiptIsOnTheBooksUntilItsVoidIsApproved) {
    const std::int64_t id = add(receipt("abc-12-34", "500.00"));
    decide({id}, "approve");
    const Answer receipts =
        post("/account/receipt/list", {{"idClient", accounts.at("Sharma Stores")}, {"date", nullptr}}, token);
    ASSERT_EQ(receipts.data()["rs0"].size(), 1u) << receipts.body;
    const SimJson row = receipts.data()["rs0"][0];
    // Only the end of the tag is compared: the voucher "abc-12-34" must leave "12-34]" in the
    // description.
    EXPECT_NE(row["description"].get<std::string>().find("12-34]"), std::string::npos)
        << "the entry carries the tag of the voucher it was made from";
    EXPECT_EQ(row["amount"], "500.00");

    // The void is an entry of its own with its own id, and the receipt stays on the books until
    // that entry is approved.
    const std::int64_t voidId = add(removal(receipt("abc-12-34", "500.00")));
    EXPECT_EQ(entry(voidId)["summary"], "Void Receipt RC/9 of 2026-04-06 (Cancelled)");
    decide({voidId}, "approve");
    EXPECT_EQ(
        post("/account/receipt/list", {{"idClient", accounts.at("Sharma Stores")}, {"date", nullptr}}, token)
            .data()["rs0"]
            .size(),
        0u);
}

TEST_F(StagingEndpointsTest, ARemovalOfAVoucherKovraNeverSawIsRefusedWithNolink) {
    // The void is built by hand from a post: the lines and the narration go, and an action, a
    // reason and a summary come in. The local name hides the fixture's removal().
    SimJson removal = journal("never-seen", "JV/1", "10.00");
    removal.erase("lines");
    removal.erase("narration");
    removal["action"] = "void";
    removal["reason"] = "Optional";
    removal["summary"] = "Void Journal JV/1 of 2026-04-05 (Optional)";
    const Answer refused = post("/account/tally/stage/add", removal, token);
    EXPECT_EQ(refused.message().rfind("NOLINK:", 0), 0u) << refused.body;
    // The synced record is a contra with another number. It shares just the guid with the removal,
    // and that is enough for it to be accepted.
    syncVouchers(SimJson::array({contraRecord("never-seen", "CT/1", "2026-04-05")}));
    EXPECT_TRUE(post("/account/tally/stage/add", removal, token).ok())
        << "a voucher synced one-way can be removed";
}

TEST_F(StagingEndpointsTest, ScanStagesEntriesForTallyThatPullHandsOutAndReportSettles) {
    const Answer scanned =
        post("/account/tally/stage/scan",
             {{"companyId", companyId}, {"from", "2026-04-01"}, {"to", "2026-05-31"}}, token);
    ASSERT_TRUE(scanned.ok()) << scanned.body;
    EXPECT_EQ(scanned.firstRow()["staged"], 3) << "the two parties and the May receipt";
    // A pull names the company by id and by guid, and the two must belong together, as the
    // "guid-other" case below shows.
    const SimJson pullBody = {{"companyId", companyId}, {"companyGuid", "guid-demo"}, {"limit", 100}};
    const SimJson pulled = post("/account/tally/stage/pull", pullBody, token).data()["rs0"];
    ASSERT_EQ(pulled.size(), 3u);
    // The parties come before the receipt, so that whoever writes them in this order has the party
    // when the receipt needs it.
    EXPECT_EQ(pulled[0]["kind"], "Client");
    EXPECT_EQ(pulled[0]["payload"]["name"], "Kovra Walk-in Customer");
    EXPECT_EQ(pulled[2]["kind"], "Receipt");
    EXPECT_EQ(pulled[2]["direction"], "to_tally");
    EXPECT_EQ(pulled[2]["payload"]["entryId"], 90001);
    SimJson limited = pullBody;
    limited["limit"] = 2;
    // The same entries can be pulled again: handing them out does not settle them, only a report
    // does.
    EXPECT_EQ(post("/account/tally/stage/pull", limited, token).data()["rs0"].size(), 2u);
    SimJson otherGuid = pullBody;
    otherGuid["companyGuid"] = "guid-other";
    EXPECT_EQ(post("/account/tally/stage/pull", otherGuid, token).message(),
              "The company GUID does not match company " + std::to_string(companyId));

    // The voucher's guid and alter id are sent only with a success, when there is a written
    // voucher to name. The message is left out when there is none.
    const auto report = [&](const SimJson& stageId, bool ok, const std::optional<std::string>& message) {
        SimJson body = {
            {"companyId", companyId}, {"companyGuid", "guid-demo"}, {"stageId", stageId}, {"ok", ok}};
        if (ok) {
            body["tallyGuid"] = "t-guid";
            body["alterId"] = 77;
        }
        if (message) {
            body["message"] = *message;
        }
        return post("/account/tally/stage/report", body, token);
    };
    EXPECT_TRUE(report(pulled[0]["stage_id"], true, std::nullopt).ok());
    EXPECT_EQ(entry(pulled[0]["stage_id"])["stage_status"], "Applied");
    EXPECT_EQ(entry(pulled[0]["stage_id"])["result_msg"], "Written to Tally as t-guid (AlterID 77)");
    // A second report is refused, so an outcome once recorded is not overwritten.
    EXPECT_EQ(report(pulled[0]["stage_id"], true, std::nullopt).message(),
              "ALREADY_DONE: entry " + std::to_string(pulled[0]["stage_id"].get<std::int64_t>()) +
                  " was reported already and is Applied");
    // 256 characters are one too many. The refusal leaves the entry open, so it can be reported
    // again below with exactly 255.
    EXPECT_EQ(report(pulled[1]["stage_id"], false, std::string(256, 'x')).message(),
              "A report message may hold at most 255 characters");
    const SimJson asText = std::to_string(pulled[1]["stage_id"].get<std::int64_t>());
    EXPECT_TRUE(report(asText, false, std::string(255, 'x')).ok()) << "the stage id as text is taken too";
    EXPECT_EQ(entry(pulled[1]["stage_id"])["stage_status"], "Failed");
    // Of the three entries one is applied and one failed, and neither is handed out again, which
    // leaves one.
    EXPECT_EQ(post("/account/tally/stage/pull", pullBody, token).data()["rs0"].size(), 1u);

    const Answer again =
        post("/account/tally/stage/scan",
             {{"companyId", companyId}, {"from", "2026-04-01"}, {"to", "2027-03-31"}}, token);
    // The wider window covers April and May once more, but what the first scan staged is not
    // staged again, not even the entry that failed.
    EXPECT_EQ(again.firstRow()["staged"], 1) << "only the June payment is new";
    EXPECT_EQ(server->service().company("guid-demo")["lastScan"],
              SimJson({{"from", "2026-04-01"}, {"to", "2027-03-31"}}));
}

TEST_F(StagingEndpointsTest, AnEntryForTallyWaitsForApprovalBeforeItIsPulled) {
    // Put in directly with the status Pending, as opposed to the scanned entries, which could be
    // pulled without a decision.
    const std::int64_t id =
        server->service().addToTally(companyId, "Receipt", {{"partyName", "Sharma Stores"}}, "Pending");
    const SimJson pullBody = {{"companyId", companyId}, {"companyGuid", "guid-demo"}, {"limit", 100}};
    EXPECT_EQ(post("/account/tally/stage/pull", pullBody, token).data()["rs0"].size(), 0u);
    // Approval gives Approved and not Applied, because nothing has been written to Tally yet; a
    // successful report makes an entry Applied.
    EXPECT_EQ(decide({id}, "approve")[0]["stage_status"], "Approved");
    EXPECT_EQ(post("/account/tally/stage/pull", pullBody, token).data()["rs0"][0]["stage_id"], id);
}

TEST_F(StagingEndpointsTest, BackfillCountsThenLinksTheVouchersSyncedTheOldWay) {
    // v-1 and v-2 share number and date, so the second counts as a duplicate. v-4 becomes a
    // conflict through the proposal staged for the same guid below.
    syncVouchers({contraRecord("v-1", "CT/1", "2026-04-05"), contraRecord("v-2", "CT/1", "2026-04-05"),
                  contraRecord("v-3", "CT/2", "2026-04-06"), contraRecord("v-4", "CT/3", "2026-04-07")});
    add(journal("v-4", "CT/3", "10.00"));
    // With "apply" false the call only counts, which is why the next call still finds vouchers to
    // link.
    const Answer counted =
        post("/account/tally/link/backfill", {{"companyId", companyId}, {"apply", false}}, token);
    ASSERT_TRUE(counted.ok()) << counted.body;
    EXPECT_EQ(counted.firstRow(), SimJson::parse(R"({"candidates":4,"duplicate":1,"conflict":1})"));
    // The second row set lists just the vouchers with a problem, here v-2 and the conflicting one.
    ASSERT_EQ(counted.data()["rs1"].size(), 2u);
    EXPECT_EQ(counted.data()["rs1"][0]["guid"], "v-2");
    EXPECT_EQ(counted.data()["rs1"][0]["problem"], "duplicate");
    EXPECT_EQ(counted.data()["rs1"][1]["problem"], "conflict");

    const Answer linked =
        post("/account/tally/link/backfill", {{"companyId", companyId}, {"apply", true}}, token);
    // Four candidates less one duplicate and one conflict leave two to link. The two with problems
    // are passed over and remain candidates in the last count.
    EXPECT_EQ(linked.firstRow()["linked"], 2);
    const Answer after =
        post("/account/tally/link/backfill", {{"companyId", companyId}, {"apply", false}}, token);
    EXPECT_EQ(after.firstRow()["candidates"], 2) << "what is linked is no longer a candidate";
}

} // namespace
} // namespace kovra_sim_testing
