/*
 * Checks how a Tally stock item gets its account at the service, with a source that counts its
 * reads and a simulated service that records what it was sent. The item is looked up by name in a
 * list that is read once, then sent under the service group of the ledger, and the id that comes
 * back is remembered by the item's GUID. Failures are not remembered, so a failed read or a
 * refused request is tried again by the next call.
 */
#include "service_fixture.h"

#include "common/failures.h"
#include "run_task.h"
#include "sync/group_nature.h"
#include "tally/tally_source.h"

#include <stdexcept>

namespace sync_rules_testing {
namespace {

using testing_support::runTask;

const std::string itemPath = "/account/tally/item/upsert";

// Tally's stock items, counted as they are read; the first reads may be made to fail.
class StockSource final : public TallySource {
public:
    Task<QList<TallyGroup>> groups() override { throw std::logic_error("not read"); }
    Task<QList<TallyLedger>> ledgers(qint64) override { throw std::logic_error("not read"); }
    Task<QList<TallyVoucher>> vouchers(QDate, QDate, qint64) override { throw std::logic_error("not read"); }
    // A coroutine, unlike the three above, so its failure reaches whoever awaits the task. The
    // read is counted before it may fail, which is why a failed read shows up in reads.
    Task<QList<TallyLedger>> stockItems() override {
        ++reads;
        if (failuresLeft > 0) {
            --failuresLeft;
            throw TimeoutFailure(QStringLiteral("Tally did not answer"));
        }
        co_return items;
    }

    // The first and third names are the same once case is ignored, so they compete for one key.
    QList<TallyLedger> items{item("si-1", "Steel Rod 12mm", 4), item("si-2", "Cement Bag", 9),
                             item("si-3", "steel rod 12MM", 11)};
    int reads = 0;
    int failuresLeft = 0;

private:
    static TallyLedger item(const char* guid, const char* name, qint64 alterId) {
        TallyLedger made;
        made.guid = QString::fromLatin1(guid);
        made.name = QString::fromLatin1(name);
        made.alterId = alterId;
        return made;
    }
};

class ItemAccountTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The base class must have run first, because it provides the client and the company id
        // used here.
        rules = std::make_unique<GroupNature>(source, *api, companyId, CallsAhead());
        rules->setLedgers({ledger("Purchases", "Purchase Accounts"), ledger("Sales", "Sales Accounts")});
    }
    void TearDown() override {
        // The rules were built on the client, so they go before the base class takes down the
        // service.
        rules.reset();
        ServiceFixture::TearDown();
    }
    static TallyLedger ledger(const char* name, const char* parent) {
        TallyLedger made;
        made.name = QString::fromLatin1(name);
        made.parent = QString::fromLatin1(parent);
        return made;
    }
    std::optional<qint64> account(const char* item, const char* ledgerName) {
        return runTask(rules->itemAccount(QString::fromLatin1(item), QString::fromLatin1(ledgerName)));
    }

    StockSource source;
    std::unique_ptr<GroupNature> rules;
};

TEST_F(ItemAccountTest, EachItemIsAskedForOnceAndFiledUnderTheLedgersServiceGroup) {
    // Blanks around the name and its case do not matter, so this finds "Cement Bag", as the next
    // two calls do.
    const std::optional<qint64> first = account(" Cement bag ", "Purchases");
    ASSERT_TRUE(first);
    EXPECT_EQ(account("CEMENT BAG", "Purchases"), first);
    EXPECT_EQ(account("Cement Bag", "Sales"), first); // known by its GUID, whatever the ledger
    // Of two items with the same key the later wins.
    const std::optional<qint64> rod = account("Steel Rod 12mm", "Sales");
    ASSERT_TRUE(rod);
    EXPECT_NE(rod, first);
    EXPECT_EQ(account("steel rod 12mm", "Purchases"), rod);

    EXPECT_EQ(source.reads, 1);
    // Five calls make two requests. Each item carries the group of the ledger it was first asked
    // with: the cement stays in "Purchase Account" although "Sales" asked for it later.
    EXPECT_EQ(
        bodiesTo(itemPath),
        (std::vector<std::string>{
            R"({"companyId":)" + std::to_string(companyId) +
                R"(,"items":[{"guid":"si-2","name":"Cement Bag","group":"Purchase Account","alterId":9}]})",
            R"({"companyId":)" + std::to_string(companyId) +
                R"(,"items":[{"guid":"si-3","name":"steel rod 12MM","group":"Sales Accounts","alterId":11}]})",
        }));
}

TEST_F(ItemAccountTest, AnUnknownItemOrLedgerHasNoAccount) {
    EXPECT_EQ(account("Copper Wire", "Purchases"), std::nullopt);
    EXPECT_EQ(account("Cement Bag", "Not A Ledger"), std::nullopt);
    EXPECT_EQ(account("Cement Bag", "purchases"), std::nullopt); // ledger names are exact
    // Both the item and the ledger must be known before anything is sent. The single read below
    // also shows that an unknown item does not cause the list to be read again.
    EXPECT_TRUE(bodiesTo(itemPath).empty());
    EXPECT_EQ(source.reads, 1);
}

TEST_F(ItemAccountTest, StockItemsAreReadAgainAfterAFailedRead) {
    source.failuresLeft = 1;
    EXPECT_THROW(runTask(rules->stockItem(QStringLiteral("Cement Bag"))), TimeoutFailure);
    const std::optional<TallyLedger> item = runTask(rules->stockItem(QStringLiteral("Cement Bag")));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->guid, QStringLiteral("si-2"));
    EXPECT_FALSE(runTask(rules->stockItem(QStringLiteral("Copper Wire"))));
    // One failed read and one that worked; the unknown item was answered from the list already
    // held.
    EXPECT_EQ(source.reads, 2);
}

TEST_F(ItemAccountTest, ARefusalIsNotRememberedAndIsAskedAgain) {
    // The fault applies to one request, so the second call gets a normal answer.
    server->setFault(itemPath, kovrasim::Fault::refuse("Item accounts are locked").only(1));
    try {
        account("Cement Bag", "Purchases");
        // Reached only if the call returned normally, which would mean that the refusal was
        // swallowed.
        ADD_FAILURE() << "the refusal did not reach the caller";
    } catch (const ApiException& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Item accounts are locked"));
        EXPECT_FALSE(refusal.sessionEnded());
    }
    EXPECT_TRUE(account("Cement Bag", "Purchases"));
    EXPECT_TRUE(account("Cement Bag", "Purchases"));
    // The refused request and the repeated one; the third call was answered from memory.
    EXPECT_EQ(bodiesTo(itemPath).size(), 2U);
}

} // namespace
} // namespace sync_rules_testing
