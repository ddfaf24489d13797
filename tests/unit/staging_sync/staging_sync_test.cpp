/*
 * Offers vouchers one at a time to a StagingSync and checks the outcome, the notes, the exact
 * bodies sent and the memory of what was sent. A voucher is judged first on its own type, age and
 * lines, with no service call; then its accounts are looked up, and its invoices and the party's
 * entries only when it names bills; the proposal comes last. The outcome is done when a proposal
 * went out, other when the voucher is left to the one-way copy, skipped when it goes nowhere and
 * failed when the service refused a call. An ended session is the exception that leaves handle()
 * as a throw. Lookups are remembered within a run, so tests that need fresh calls make a new
 * stager.
 */
#include "stager_fixture.h"

#include "common/failures.h"
#include "run_task.h"

namespace staging_sync_testing {
namespace {

using Outcome = ScreenOutcome;
using testing_support::runTask;

class StagingSyncTest : public StagerFixture {
protected:
    // The receipt of the GUID ownGuid: 3000.00 from Acme Tools into HDFC Bank.
    static TallyVoucher receipt(double amount = 3000) {
        TallyVoucher made =
            voucher("Receipt", "RC/7", {debit("HDFC Bank", amount), credit("Acme Tools", amount)});
        made.narration = QStringLiteral("Cheque 4411 from Acme");
        return made;
    }
    // The three references cover one case each: a number written in another case and with a space,
    // claiming more than is open; an invoice of another client; and an invoice whose earlier
    // receipt came from this very voucher.
    static TallyVoucher settlingReceipt() {
        TallyVoucher made = receipt();
        made.againstBills = {{QStringLiteral("inv/ 101"), 2500},
                             {QStringLiteral("INV/201"), 100},
                             {QStringLiteral("INV/102"), 500}};
        return made;
    }
    // The proposal of the movement as it goes on the wire, without the closing brace that notes go before.
    std::string postOf(const TallyVoucher& staged, const char* kind, const char* party, const char* money,
                       const char* amount) const {
        // The ids go in as bare numbers, while the amount is a string with two decimals. The brace
        // is left open because a voucher that settles invoices has its notes added here.
        return startOf(staged, kind) + R"(,"action":"post","partyId":)" + accountId(party) +
               R"(,"moneyId":)" + accountId(money) + R"(,"amount":")" + amount + R"(","narration":")" +
               staged.narration.toStdString() + "\"";
    }
    // A receipt that settles a bill, or its removal.
    static TallyVoucher offeredFor(bool removal) {
        // It names a bill on purpose: a posting then passes through the group, account, invoice
        // and entry lists before the proposal, so a fault on each of those paths is met. A removal
        // needs the proposal call alone.
        TallyVoucher offered =
            voucher("Receipt", "RC/7", {debit("HDFC Bank", 700), credit("Acme Tools", 700)});
        offered.againstBills = {{QStringLiteral("INV/101"), 700}};
        offered.isCancelled = removal;
        return offered;
    }
    void expectNothingSent() const {
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // reached on an empty list.
        EXPECT_TRUE(server->requests().empty()) << server->requests().front().path;
    }
};

TEST_F(StagingSyncTest, AReceiptWithoutBillsIsProposedWithoutNotes) {
    auto receipts = stager(Screen::receipt);
    const TallyVoucher staged = receipt(5000);

    EXPECT_EQ(handle(*receipts, staged), Outcome::done);

    EXPECT_EQ(
        bodiesTo(stageAddPath),
        std::vector<std::string>{postOf(staged, "Receipt", "Acme Tools", "HDFC Bank", "5000.00") + "}"});
    EXPECT_EQ(notes, QStringList{QStringLiteral("Receipt RC/7: sent for approval")});
    // The memory maps the voucher's GUID to the service's id of the party account, not to the
    // money account or the proposal.
    EXPECT_EQ(memory.sent, (QMap<QString, qint64>{{staged.guid, std::stoll(accountId("Acme Tools"))}}));
    // With no bill named there is nothing to allocate, so neither the invoices nor the party's
    // entries are fetched.
    EXPECT_EQ(callsTo(salesInvoicesPath), 0U);
    EXPECT_EQ(callsTo(receiptEntriesPath), 0U);
}

TEST_F(StagingSyncTest, AReceiptCarriesTheInvoicesItSettles) {
    auto receipts = stager(Screen::receipt);
    const TallyVoucher staged = settlingReceipt();

    EXPECT_EQ(handle(*receipts, staged), Outcome::done);

    // INV/101 has 2000 open after Acme's earlier receipt; the receipt that the service made from this same
    // voucher does not count against INV/102; Zenith's INV/201 is not Acme's.
    const std::string notesKey =
        R"(,"notes":{"allocations":[{"invoiceId":)" + invoiceId("INV/101") +
        R"(,"invoiceNumber":"INV/101","invoiceTotal":3000.0,"amount":2000.0,"balance":0.0},{"invoiceId":)" +
        invoiceId("INV/102") +
        R"(,"invoiceNumber":"INV/102","invoiceTotal":2000.0,"amount":500.0,"balance":1500.0}]}})";
    // The 2500 claimed for INV/101 is cut to the 2000 still open, which leaves a balance of 0. The
    // 500 for INV/102 leaves 2000 - 500 = 1500. The notes text already ends with the brace that
    // closes the body, so none is added here.
    EXPECT_EQ(
        bodiesTo(stageAddPath),
        std::vector<std::string>{postOf(staged, "Receipt", "Acme Tools", "HDFC Bank", "3000.00") + notesKey});
    // INV/201 exists on the service but belongs to Zenith, so for Acme it is reported like a
    // missing bill. The note does not stop the proposal, which still carries the full 3000.00.
    EXPECT_EQ(
        notes,
        (QStringList{
            QStringLiteral("Receipt RC/7: Kovra has no bill \"INV/201\" for this client; kept on account"),
            QStringLiteral("Receipt RC/7: sent for approval")}));
    // The invoice list is fetched for all parties over a very wide range of dates, whereas the
    // entries are asked for by client. That is why one invoice list can serve a whole run.
    EXPECT_EQ(
        bodiesTo(salesInvoicesPath),
        std::vector<std::string>{R"({"fromDate":"2000-01-01","toDate":"2100-12-31","searchStr":null})"});
    EXPECT_EQ(bodiesTo(receiptEntriesPath),
              std::vector<std::string>{R"({"idClient":)" + accountId("Acme Tools") + R"(,"date":null})"});
}

TEST_F(StagingSyncTest, APaymentWhoseBillTheServiceLacksIsProposedOnAccount) {
    auto payments = stager(Screen::payment);
    TallyVoucher staged =
        voucher("Payment", "PY/3", {debit("Bharat Steel", 1500.5), credit("HDFC Bank", 1500.5)});
    // The bill is unknown to the service, so the proposal must go out with no notes key at all
    // rather than with an empty list of allocations.
    staged.againstBills = {{QStringLiteral("PB/99"), 1500.5}};

    EXPECT_EQ(handle(*payments, staged), Outcome::done);

    EXPECT_EQ(
        bodiesTo(stageAddPath),
        std::vector<std::string>{postOf(staged, "Payment", "Bharat Steel", "HDFC Bank", "1500.50") + "}"});
    EXPECT_EQ(notes,
              (QStringList{QStringLiteral(
                               "Payment PY/3: Kovra has no bill \"PB/99\" for this vendor; kept on account"),
                           QStringLiteral("Payment PY/3: sent for approval")}));
    EXPECT_EQ(callsTo("/account/purchase/transaction/list"), 1U);
    EXPECT_EQ(callsTo("/account/payment/list"), 0U)
        << "with no invoice to settle, no entry counts against one";
}

TEST_F(StagingSyncTest, AMovementNotBetweenThePartyAndCashOrBankTakesTheOneWayRoad) {
    struct Case {
        const char* name;
        Screen screen;
        QList<VoucherLine> lines;
        const char* message;
    };
    const char* receiptMessage =
        "Receipt RC/7: not between a customer and cash or bank; not sent for approval";
    // It says RC/7 although it is a payment, because the loop below gives each case the same
    // voucher number.
    const char* paymentMessage = "Payment RC/7: not between a vendor and cash or bank; not sent for approval";
    // In each case the type fits the screen, so only the lines decide. A missing line counts as a
    // movement of the wrong shape, unlike a third line, which is skipped altogether. The paisa
    // case differs by 500 - 499.99 = 0.01, more than the half paisa that is let pass.
    const std::vector<Case> cases{
        {"the customer on both sides",
         Screen::receipt,
         {credit("Acme Tools", 500), debit("Acme Tools", 500)},
         receiptMessage},
        {"the bank credited and the customer debited",
         Screen::receipt,
         {debit("Acme Tools", 500), credit("HDFC Bank", 500)},
         receiptMessage},
        {"a ledger that is no customer",
         Screen::receipt,
         {debit("HDFC Bank", 500), credit("Bank Charges", 500)},
         receiptMessage},
        {"two money ledgers",
         Screen::receipt,
         {debit("HDFC Bank", 500), credit("Cash", 500)},
         receiptMessage},
        {"unbalanced by a paisa",
         Screen::receipt,
         {debit("HDFC Bank", 500), credit("Acme Tools", 499.99)},
         receiptMessage},
        {"one line", Screen::receipt, {debit("HDFC Bank", 500)}, receiptMessage},
        {"no lines", Screen::receipt, {}, receiptMessage},
        {"a payment to a customer",
         Screen::payment,
         {debit("Acme Tools", 500), credit("HDFC Bank", 500)},
         paymentMessage},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        notes.clear();
        auto handler = stager(each.screen);
        EXPECT_EQ(
            handle(*handler, voucher(QString(each.screen.label).toUtf8().constData(), "RC/7", each.lines)),
            Outcome::other);
        EXPECT_EQ(notes, QStringList{QString::fromUtf8(each.message)});
        // The lines are judged before the accounts are looked up, so not even a list request may
        // have been made.
        expectNothingSent();
    }
}

// The sides differ by 0.004, which is under 0.005, so the voucher counts as balanced. The amount
// sent is rounded to two decimals: 500.00.
TEST_F(StagingSyncTest, TotalsWithinHalfAPaisaBalance) {
    auto receipts = stager(Screen::receipt);
    TallyVoucher staged =
        voucher("Receipt", "RC/7", {debit("HDFC Bank", 500.004), credit("Acme Tools", 500)});

    EXPECT_EQ(handle(*receipts, staged), Outcome::done);
    EXPECT_EQ(bodiesTo(stageAddPath),
              std::vector<std::string>{postOf(staged, "Receipt", "Acme Tools", "HDFC Bank", "500.00") + "}"});
}

TEST_F(StagingSyncTest, AVoucherOfMoreThanTwoLinesIsLeftAlone) {
    // The receipt holds only known customers and money ledgers and its sides balance at 1000, so
    // it is the number of lines alone that keeps it out.
    const std::vector<std::tuple<Screen, TallyVoucher, QString>> cases{
        {Screen::payment,
         voucher("Payment", "PY/5",
                 {debit("Bharat Steel", 1000), debit("Bank Charges", 20), credit("HDFC Bank", 1020)}),
         QStringLiteral("Payment PY/5: payment with several ledger lines is not handled; not sent")},
        {Screen::receipt,
         voucher("Receipt", "RC/8",
                 {debit("HDFC Bank", 600), debit("Cash", 400), credit("Acme Tools", 1000)}),
         QStringLiteral("Receipt RC/8: receipt with several ledger lines is not handled; not sent")},
    };
    for (const auto& [screen, offered, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        notes.clear();
        auto handler = stager(screen);
        // The outcome is skipped and not other: a voucher with several lines must not reach the
        // one-way copy either.
        EXPECT_EQ(handle(*handler, offered), Outcome::skipped);
        EXPECT_EQ(notes, QStringList{message});
        expectNothingSent();
        EXPECT_TRUE(memory.sent.isEmpty());
    }
}

TEST_F(StagingSyncTest, ALedgerWithoutAServiceAccountTakesTheOneWayRoad) {
    // Orbit Foods must pass the scripted customer test first. Otherwise the voucher would be
    // turned away for its lines, before the account lookup that is tested here.
    customers.insert(QStringLiteral("Orbit Foods"));
    const std::vector<std::tuple<const char*, QList<VoucherLine>, QString>> cases{
        {"a Cash-in-Hand ledger the cash and bank groups do not hold",
         {debit("Petty Cash", 800), credit("Acme Tools", 800)},
         QStringLiteral("Receipt RC/7: Kovra has no account \"Petty Cash\"")},
        {"a customer the client group does not hold",
         {debit("HDFC Bank", 800), credit("Orbit Foods", 800)},
         QStringLiteral("Receipt RC/7: Kovra has no account \"Orbit Foods\"")},
        {"both missing: the party is named",
         {debit("Petty Cash", 800), credit("Orbit Foods", 800)},
         QStringLiteral("Receipt RC/7: Kovra has no account \"Orbit Foods\"")},
    };
    auto receipts = stager(Screen::receipt);
    for (const auto& [name, lines, message] : cases) {
        SCOPED_TRACE(name);
        notes.clear();
        // When both accounts are missing there is still a single note, and it names the party, so
        // the party's account is reported ahead of the money account.
        EXPECT_EQ(handle(*receipts, voucher("Receipt", "RC/7", lines)), Outcome::other);
        EXPECT_EQ(notes, QStringList{message});
    }
    // The lookups themselves do reach the service, so only the proposals are counted here and
    // expectNothingSent() would not fit.
    EXPECT_EQ(callsTo(stageAddPath), 0U);
    EXPECT_TRUE(memory.sent.isEmpty());
}

TEST_F(StagingSyncTest, LedgersMeetTheirAccountsTrimmedAndInAnyCase) {
    // The scripted sets compare names exactly, so the odd spellings have to be added as they
    // stand. The tolerance under test is that of the account lookup, which must find the ids of
    // "Acme Tools" and "HDFC Bank".
    customers.insert(QStringLiteral(" ACME tools "));
    moneyLedgers.insert(QStringLiteral("hdfc BANK"));
    auto receipts = stager(Screen::receipt);
    const TallyVoucher staged =
        voucher("Receipt", "RC/7", {debit("hdfc BANK", 10), credit(" ACME tools ", 10)});

    EXPECT_EQ(handle(*receipts, staged), Outcome::done);
    EXPECT_EQ(bodiesTo(stageAddPath),
              std::vector<std::string>{postOf(staged, "Receipt", "Acme Tools", "HDFC Bank", "10.00") + "}"});
}

TEST_F(StagingSyncTest, OnlyVouchersOfItsOwnTypeAreTaken) {
    // The type is compared trimmed and in any case, but as a whole: "Receipt (Bank)" begins with
    // the right word and is still not taken.
    const std::vector<std::pair<const char*, Outcome>> cases{
        {" receipt ", Outcome::done}, {"RECEIPT", Outcome::done},  {"Receipt (Bank)", Outcome::other},
        {"Payment", Outcome::other},  {"Journal", Outcome::other},
    };
    for (const auto& [type, expected] : cases) {
        SCOPED_TRACE(type);
        notes.clear();
        // The memory outlives the stagers and the vouchers share one GUID, so a case that was
        // proposed would otherwise leave its mark on the next.
        memory.sent.clear();
        server->clearRequests();
        auto receipts = stager(Screen::receipt);
        EXPECT_EQ(
            handle(*receipts, voucher(type, "RC/7", {debit("HDFC Bank", 10), credit("Acme Tools", 10)})),
            expected);
        EXPECT_EQ(callsTo(stageAddPath), expected == Outcome::done ? 1U : 0U);
        if (expected == Outcome::other) {
            // A voucher of another type is passed over without a note, since another handler may
            // be the one to take it.
            EXPECT_TRUE(notes.isEmpty());
            expectNothingSent();
        }
    }
}

TEST_F(StagingSyncTest, AVoucherOlderThanStagingIsProposedOnlyWhenItWasProposedBefore) {
    // 140 is the master id that voucher() gives. Age is looked up by master id, while earlier
    // proposals are looked up by GUID.
    memory.old = QSet<qint64>{140};
    auto receipts = stager(Screen::receipt);
    EXPECT_EQ(handle(*receipts, receipt()), Outcome::other);
    EXPECT_TRUE(notes.isEmpty());
    expectNothingSent();

    // The GUID's presence is what lets the old voucher through. The value 1 is no real account id
    // here, so the last check shows that a new proposal overwrites it with the party's.
    memory.sent.insert(QString::fromLatin1(ownGuid), 1);
    EXPECT_EQ(handle(*receipts, receipt()), Outcome::done);
    EXPECT_EQ(callsTo(stageAddPath), 1U);
    EXPECT_EQ(memory.sent.value(QString::fromLatin1(ownGuid)), std::stoll(accountId("Acme Tools")));
}

TEST_F(StagingSyncTest, ACancelledOrOptionalVoucherIsProposedForRemovalWhateverItsLines) {
    auto receipts = stager(Screen::receipt);
    // The service must hold the voucher before it can be asked to remove it; a removal of one it
    // never held is skipped, as the next test shows.
    ASSERT_EQ(handle(*receipts, receipt()), Outcome::done);
    approveWaiting();
    // From here on the voucher counts as old, which does not keep a removal back.
    memory.old = QSet<qint64>{140};
    // With the memory empty and the voucher old, a posting would be turned away. The removal has
    // to go out all the same.
    memory.sent.clear();

    // Three lines, none of them a customer: as a posting this would be skipped. It is also both
    // cancelled and optional, and the expected reason shows that Cancelled wins.
    TallyVoucher cancelled = voucher(
        "Receipt", "RC/7", {debit("HDFC Bank", 600), debit("Cash", 400), credit("Bank Charges", 1000)});
    cancelled.isCancelled = true;
    cancelled.isOptional = true;
    TallyVoucher optional = receipt();
    optional.isOptional = true;
    for (const auto& [offered, reason] :
         {std::pair{cancelled, std::string("Cancelled")}, std::pair{optional, std::string("Optional")}}) {
        SCOPED_TRACE(reason);
        notes.clear();
        server->clearRequests();
        EXPECT_EQ(handle(*receipts, offered), Outcome::done);
        EXPECT_EQ(bodiesTo(stageAddPath),
                  std::vector<std::string>{startOf(offered, "Receipt") + R"(,"action":"void","reason":")" +
                                           reason + R"(","summary":"Void Receipt RC/7 of 2024-05-09 ()" +
                                           reason + ")\"}"});
        EXPECT_EQ(notes, QStringList{QStringLiteral("Receipt RC/7: removal sent for approval")});
        // A removal does not record the voucher as sent; only a posting adds to the memory.
        EXPECT_TRUE(memory.sent.isEmpty());
    }
}

TEST_F(StagingSyncTest, TheRemovalOfAVoucherTheServiceNeverHeldIsSkippedSilently) {
    auto payments = stager(Screen::payment);
    TallyVoucher cancelled = voucher("Payment", "PY/9", {debit("Bharat Steel", 50), credit("Cash", 50)});
    cancelled.isCancelled = true;

    // The request does go out, as the count below shows. It is the service's answer, not the
    // agent's memory, that turns the removal into a silent skip.
    EXPECT_EQ(handle(*payments, cancelled), Outcome::skipped);
    EXPECT_TRUE(notes.isEmpty());
    EXPECT_EQ(callsTo(stageAddPath), 1U);
}

// Every service call of a proposal, and the removal's one, refused in turn.
const std::vector<std::pair<std::string, bool>> refusablePaths{
    {groupListPath, false},      {accountListPath, false}, {salesInvoicesPath, false},
    {receiptEntriesPath, false}, {stageAddPath, false},    {stageAddPath, true},
};

TEST_F(StagingSyncTest, ARefusalOfTheServiceHoldsTheVoucherBackWithItsMessage) {
    for (const auto& [path, removal] : refusablePaths) {
        SCOPED_TRACE(path + (removal ? " (removal)" : ""));
        notes.clear();
        // The fault is used up by one call, so the refusal comes from the path named in this round
        // and from no later call.
        server->setFault(path, kovrasim::Fault::refuse("The books of 2024 are locked").only(1));
        // A fresh stager has nothing remembered. Reusing one would leave the group, account and
        // invoice lists unasked in later rounds, and their faults would not be met.
        auto receipts = stager(Screen::receipt);

        EXPECT_EQ(handle(*receipts, offeredFor(removal)), Outcome::failed);

        EXPECT_EQ(notes, QStringList{QStringLiteral("Receipt RC/7: The books of 2024 are locked")});
        // The GUID must not be remembered when the proposal failed, or an old voucher would later
        // count as one that was proposed.
        EXPECT_TRUE(memory.sent.isEmpty());
        server->clearFaults();
    }
}

// A refusal concerns one voucher, but without a session no further voucher can succeed, so the
// exception must leave handle() instead of becoming a note and a failed outcome.
TEST_F(StagingSyncTest, AnEndedSessionPassesOnAndEndsTheRun) {
    for (const auto& [path, removal] : refusablePaths) {
        SCOPED_TRACE(path + (removal ? " (removal)" : ""));
        notes.clear();
        server->setFault(path, kovrasim::Fault::endSession(kovrasim::SessionEnd::InvalidSession));
        auto receipts = stager(Screen::receipt);
        try {
            // handle() is nodiscard; the cast drops an answer that should not come, and the next
            // line fails the test if it does.
            static_cast<void>(handle(*receipts, offeredFor(removal)));
            ADD_FAILURE() << "the ended session did not pass on";
        } catch (const ApiException& ended) {
            EXPECT_TRUE(ended.sessionEnded());
        }
        EXPECT_TRUE(notes.isEmpty());
        EXPECT_TRUE(memory.sent.isEmpty());
        server->clearFaults();
        // The fault ended the session on the server, so the next round needs a new one. The fault
        // has to be cleared first, or it would still be in force.
        runTask(api->login(QStringLiteral("demo"), QStringLiteral("demo")));
    }
}

TEST_F(StagingSyncTest, AccountsAreAskedForOncePerRun) {
    auto receipts = stager(Screen::receipt);
    ASSERT_EQ(handle(*receipts, receipt()), Outcome::done);
    // The list of groups once, then the accounts of the client group and of the three of the five cash and
    // bank groups that exist.
    EXPECT_EQ(callsTo(groupListPath), 1U);
    EXPECT_EQ(callsTo(accountListPath), 3U);

    TallyVoucher second = voucher("Receipt", "RC/8", {debit("Cash", 90), credit("Zenith Retail", 90)});
    // It needs a GUID of its own, or it would be the first voucher offered again. It also uses
    // another customer and another money ledger, yet no further list is read, because whole groups
    // are kept and not single accounts.
    second.guid = QStringLiteral("c0ffee-8-receipt");
    ASSERT_EQ(handle(*receipts, second), Outcome::done);
    EXPECT_EQ(callsTo(groupListPath), 1U);
    EXPECT_EQ(callsTo(accountListPath), 3U);

    // The payments of the same run share its catalog: only the vendor group is new to it.
    auto payments = std::make_unique<StagingSync>(
        Screen::payment, *api, *catalogs.back(), companyId, memory,
        [this](const QString& line) { notes.append(line); },
        [this](const QString& ledger) { return suppliers.contains(ledger); },
        [this](const QString& ledger) { return moneyLedgers.contains(ledger); });
    // This handler is built by hand because stager() would give it a new catalog. catalogs.back()
    // is still the receipts' catalog, so the cash and bank accounts are already there and the
    // account calls rise only from 3 to 4.
    ASSERT_EQ(handle(*payments, voucher("Payment", "PY/4", {debit("Bharat Steel", 75), credit("Cash", 75)})),
              Outcome::done);
    EXPECT_EQ(callsTo(groupListPath), 1U);
    EXPECT_EQ(callsTo(accountListPath), 4U);

    // A stager from stager() has an empty catalog, which stands for the next run, so accounts
    // added on the service between runs can be found.
    auto nextRun = stager(Screen::receipt);
    ASSERT_EQ(handle(*nextRun, second), Outcome::done);
    EXPECT_EQ(callsTo(groupListPath), 2U);
}

TEST_F(StagingSyncTest, TheInvoicesAndAPartysEntriesAreAskedForOncePerRun) {
    auto receipts = stager(Screen::receipt);
    ASSERT_EQ(handle(*receipts, settlingReceipt()), Outcome::done);
    TallyVoucher again = settlingReceipt();
    // A second voucher of the same party with the same bills: it needs the same two lists, and
    // both must come from what the first one read.
    again.guid = QStringLiteral("c0ffee-9-receipt");
    again.number = QStringLiteral("RC/9");
    ASSERT_EQ(handle(*receipts, again), Outcome::done);
    EXPECT_EQ(callsTo(salesInvoicesPath), 1U);
    EXPECT_EQ(callsTo(receiptEntriesPath), 1U);
    // Both vouchers are proposed, so the single list calls above are not due to the second one
    // being dropped.
    EXPECT_EQ(bodiesTo(stageAddPath).size(), 2U);
}

TEST_F(StagingSyncTest, AccountsThatCouldNotBeReadAreAskedForAgain) {
    // Only the first request for the groups is refused. The same stager is then used twice, so the
    // second attempt shows that a failed read is not kept as an empty list.
    server->setFault(groupListPath, kovrasim::Fault::refuse("Try again later").only(1));
    auto payments = stager(Screen::payment);
    const TallyVoucher payment = voucher("Payment", "PY/3", {debit("Bharat Steel", 75), credit("Cash", 75)});

    EXPECT_EQ(handle(*payments, payment), Outcome::failed);
    EXPECT_EQ(handle(*payments, payment), Outcome::done);
    EXPECT_EQ(callsTo(groupListPath), 2U) << "the refused list is asked for again, and once";
    EXPECT_EQ(notes, (QStringList{QStringLiteral("Payment PY/3: Try again later"),
                                  QStringLiteral("Payment PY/3: sent for approval")}));
}

} // namespace
} // namespace staging_sync_testing
