/*
 * Checks what becomes of a voucher that reaches staging more than once, as a repeated post, a
 * changed post or a removal. The tests propose with add() or propose(), settle with decide(), and
 * then read both the staged entry and the lists of the books, since a new version changes the
 * books only once it is approved. A waiting or failed entry is updated in place, while a changed
 * voucher whose entry is applied gets a new entry that replaces the old posting on approval. Posts
 * and removals withdraw each other, but at different moments: a removal when it is approved, a
 * post as soon as it is proposed.
 */
#include "staging_fixture.h"

#include <functional>

namespace kovra_sim_testing {
namespace {

class StageRepeatsTest : public StagingFixture {
protected:
    // Reads the service directly instead of the list endpoint, whose rows come in pages.
    [[nodiscard]] std::size_t stagedCount() const { return server->service().dump()["staged"].size(); }
    // The rows of the sales invoice list that belong to the invoice of that number.
    [[nodiscard]] SimJson salesInvoiceRows(const std::string& number) const {
        // The wide dates and the null search leave the invoice number as the only filter. An
        // invoice gives one row for each of its lines, not one in all.
        const SimJson all =
            post("/account/sales/transaction/list",
                 {{"fromDate", "2000-01-01"}, {"toDate", "2100-12-31"}, {"searchStr", nullptr}}, token)
                .data()["rs0"];
        SimJson found = SimJson::array();
        for (const SimJson& row : all) {
            if (row["journal_entry_number"] == number) {
                found.push_back(row);
            }
        }
        return found;
    }
    [[nodiscard]] SimJson receiptsOfSharma() const {
        return post("/account/receipt/list", {{"idClient", accounts.at("Sharma Stores")}, {"date", nullptr}},
                    token)
            .data()["rs0"];
    }
};

TEST_F(StageRepeatsTest, AProposalRepeatedWhileItWaitsStagesNothingNewAndTakesItsChanges) {
    const std::int64_t first = add(journal("v-1", "JV/1", "100.00"));
    EXPECT_EQ(add(journal("v-1", "JV/1", "100.00")), first);
    EXPECT_FALSE(entry(first).contains("warning")) << "the same proposal again is no change";

    // Makes the coming approval fail, to get an entry in the state Failed without needing a real
    // posting error.
    server->service().scriptDecision(first, {"Failed", "Books are closed for April"});
    decide({first}, "approve");
    ASSERT_EQ(entry(first)["stage_status"], "Failed");
    const SimJson changed = journal("v-1", "JV/1", "120.00");
    EXPECT_EQ(add(changed), first);
    const SimJson row = entry(first);
    EXPECT_EQ(row["stage_status"], "Pending") << "a failed entry waits again";
    EXPECT_EQ(row["payload"], changed);
    EXPECT_EQ(row["summary"], "Journal JV/1 of 2026-04-05, 120.00");
    EXPECT_EQ(row["warning"], "Changed in Tally after it was first proposed");
    EXPECT_FALSE(row.contains("result_msg")) << "the old failure no longer speaks for it";
    // Three proposals were sent and they all went into the one entry.
    EXPECT_EQ(stagedCount(), 1u);
}

TEST_F(StageRepeatsTest, ABillOnTheBooksProposedAgainReplacesItsInvoiceWhenApproved) {
    const SimJson first = sale("v-1");
    const std::int64_t posted = add(first);
    decide({posted}, "approve");
    // Uses propose() to see the reply itself: it names the applied entry instead of a new pending
    // one.
    const Answer again = propose(first);
    EXPECT_EQ(again.firstRow(), SimJson({{"stage_id", posted}, {"stage_status", "Applied"}}))
        << "the books hold this very proposal";
    EXPECT_EQ(stagedCount(), 1u);

    SimJson changed = first;
    // The total and the line amount change together, so that the proposal stays consistent at
    // 1200.00.
    changed["alterId"] = 70;
    changed["total"] = "1200.00";
    changed["lines"][0]["amount"] = "1200.00";
    const std::int64_t replacing = add(changed);
    EXPECT_NE(replacing, posted);
    EXPECT_EQ(entry(replacing)["warning"], "An earlier version of this voucher is already in the books");
    EXPECT_EQ(decide({replacing}, "approve")[0]["message"],
              "Posted as invoice SI/7, in place of the earlier version");
    // Two rows and not four show that the rows of the earlier version have left the books.
    const SimJson rows = salesInvoiceRows("SI/7");
    ASSERT_EQ(rows.size(), 2u) << "one invoice: the party's line and the sales line";
    EXPECT_EQ(rows[0]["debit_amount"], "1200.00");
}

TEST_F(StageRepeatsTest, AReceiptProposedAgainIsNotHeldBackByWhatItsEarlierVersionSettled) {
    const std::int64_t posted = add(settlingReceipt("v-1", 1180));
    decide({posted}, "approve");
    SimJson changed = settlingReceipt("v-1", 1180);
    // Only the narration changes, so the new version needs the same 1180 of the invoice. If the
    // settlement of the earlier version still counted, 0.00 would be open and the approval would
    // fail.
    changed["narration"] = "Cheque 12, cleared";
    const std::int64_t replacing = add(changed);
    EXPECT_EQ(decide({replacing}, "approve")[0]["stage_status"], "Applied");
    const SimJson receipts = receiptsOfSharma();
    ASSERT_EQ(receipts.size(), 1u) << "the entry of the earlier version is replaced";
    // rfind() with position 0 tests for a prefix. The blank at its end shows that more text
    // follows the narration.
    EXPECT_EQ(receipts[0]["description"].get<std::string>().rfind("Cheque 12, cleared ", 0), 0u);
}

TEST_F(StageRepeatsTest, ARemovalIsTakenWhileTheServiceHoldsSomethingMadeFromTheVoucher) {
    const auto approved = [&](const SimJson& proposal) { decide({add(proposal)}, "approve"); };
    // "before" brings the voucher with the given guid into the situation, and "taken" tells
    // whether a removal proposed after that is accepted.
    struct Case {
        std::string situation;
        std::function<void(const std::string&)> before;
        bool taken;
    };
    const Case cases[] = {
        {"never seen", [](const std::string&) {}, false},
        {"its post waits", [&](const std::string& guid) { add(journal(guid, "JV/1", "10.00")); }, true},
        {"its post was rejected",
         [&](const std::string& guid) { decide({add(journal(guid, "JV/1", "10.00"))}, "reject"); }, false},
        {"its post is on the books",
         [&](const std::string& guid) { approved(journal(guid, "JV/1", "10.00")); }, true},
        {"its one-way record",
         [&](const std::string& guid) {
             // The record is the contra CT/1 while the removal proposed later is for the journal
             // JV/1, so the guid alone ties them together.
             syncVouchers(SimJson::array({contraRecord(guid, "CT/1", "2026-04-05")}));
         },
         true},
        {"its removal was approved after its post",
         [&](const std::string& guid) {
             approved(journal(guid, "JV/1", "10.00"));
             approved(removal(journal(guid, "JV/1", "10.00")));
         },
         false},
        {"the removal of its one-way record was approved",
         [&](const std::string& guid) {
             syncVouchers(SimJson::array({contraRecord(guid, "CT/1", "2026-04-05")}));
             approved(removal(journal(guid, "JV/1", "10.00")));
         },
         false},
        {"its one-way record came again, changed, after its removal",
         [&](const std::string& guid) {
             syncVouchers(SimJson::array({contraRecord(guid, "CT/1", "2026-04-05")}));
             approved(removal(journal(guid, "JV/1", "10.00")));
             // The last argument makes this a changed record. Its arrival gives the service
             // something to remove again, although an earlier removal was approved.
             syncVouchers(SimJson::array({contraRecord(guid, "CT/1", "2026-04-05", 12)}));
         },
         true},
    };
    int index = 0;
    for (const Case& each : cases) {
        // Each case has its own guid, v-1 to v-8, because all of them run on one server and would
        // otherwise see each other's entries.
        const std::string guid = "v-" + std::to_string(++index);
        each.before(guid);
        const Answer answer = propose(removal(journal(guid, "JV/1", "10.00"), "Optional"));
        EXPECT_EQ(answer.ok(), each.taken) << each.situation << ": " << answer.body;
        if (!each.taken) {
            EXPECT_EQ(answer.message(), "NOLINK: Kovra holds no entry made from this voucher")
                << each.situation;
        }
    }
}

TEST_F(StageRepeatsTest, ApprovingARemovalWithdrawsThePostThatStillWaits) {
    const std::int64_t waitingPost = add(receipt("v-1", "500.00"));
    const std::int64_t removalId = add(removal(receipt("v-1", "500.00")));
    // Proposing the removal leaves the post alone; only the approval below withdraws it.
    EXPECT_EQ(entry(waitingPost)["stage_status"], "Pending") << "the approver decides between the two";
    decide({removalId}, "approve");
    EXPECT_EQ(entry(waitingPost)["stage_status"], "Rejected");
    EXPECT_EQ(entry(waitingPost)["result_msg"], "Withdrawn: its removal was approved");
    EXPECT_EQ(decide({waitingPost}, "approve")[0]["message"], "ALREADY_DONE: the entry is Rejected");
    EXPECT_TRUE(receiptsOfSharma().empty());
}

TEST_F(StageRepeatsTest, APostOfAVoucherWhoseRemovalWaitsWithdrawsTheRemoval) {
    // The sale has to be on the books first, so that the removal has an invoice to take away.
    decide({add(sale("v-1"))}, "approve");
    const std::int64_t waitingRemoval = add(removal(sale("v-1"), "Optional"));
    SimJson restored = sale("v-1");
    restored["alterId"] = 71;
    // Here the proposal alone is enough to withdraw the waiting removal, with no decision in
    // between.
    const std::int64_t repost = add(restored);
    EXPECT_EQ(entry(waitingRemoval)["stage_status"], "Rejected");
    EXPECT_EQ(entry(waitingRemoval)["result_msg"], "Withdrawn: the voucher was proposed again from Tally");
    EXPECT_EQ(entry(repost)["stage_status"], "Pending");
    EXPECT_EQ(salesInvoiceRows("SI/7").size(), 2u) << "the invoice stays until the new version is approved";
}

} // namespace
} // namespace kovra_sim_testing
