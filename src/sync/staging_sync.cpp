/*
 * Turns a receipt or payment voucher into a proposal for the service. stage filters the voucher,
 * sends a removal down a short road of its own and hands the rest to propose, which sorts the two
 * lines into party and money, finds both accounts and attaches the settled invoices; handle then
 * sends the resulting offer. readAhead runs the same early checks but builds nothing: it starts
 * the catalog lookups that propose will read. The two account tables, once filled, are kept for
 * the stager's life.
 */
#include "sync/staging_sync.h"

#include "api/kovra_api.h"
#include "common/amount.h"
#include "common/failures.h"
#include "sync/account_catalog.h"
#include "sync/invoice_links.h"
#include "sync/stage_void.h"

#include <utility>

namespace {

// What the messages call the party of a movement.
QString partyWord(Screen screen) {
    return screen == Screen::receipt ? QStringLiteral("customer") : QStringLiteral("vendor");
}

// A receipt credits the party and debits the cash or bank account; a payment the other way round.
double partySide(Screen screen, const VoucherLine& line) {
    return screen == Screen::receipt ? line.credit : line.debit;
}

double moneySide(Screen screen, const VoucherLine& line) {
    return screen == Screen::receipt ? line.debit : line.credit;
}

std::optional<qint64> accountOf(const QHash<QString, qint64>& accounts, const QString& ledger) {
    // The search goes by accountKey of the ledger name, so the table must be keyed in that same
    // form or an existing account is reported as missing.
    const auto found = accounts.constFind(accountKey(ledger));
    return found == accounts.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace

QString tagEnd(const QString& guid) {
    const qsizetype hyphen = guid.indexOf(QLatin1Char('-'));
    return (hyphen < 0 ? guid : guid.mid(hyphen + 1)) + QLatin1Char(']');
}

const QStringList StagingSync::moneyGroups{QStringLiteral("bank a/c"), QStringLiteral("cash"),
                                           QStringLiteral("bank accounts"), QStringLiteral("cash-in-hand"),
                                           QStringLiteral("bank od a/c")};

// api, catalog and memory are held by reference and must outlive the stager and its unfinished
// tasks.
StagingSync::StagingSync(Screen screen, KovraApi& api, AccountCatalog& catalog, qint64 companyId,
                         ScreenMemory& memory, StagerTap tap, LedgerTest isPartyLedger, LedgerTest isMoney)
    : screen(screen)
    , api(api)
    , catalog(catalog)
    , companyId(companyId)
    , own(memory)
    , tap(std::move(tap))
    , isPartyLedger(std::move(isPartyLedger))
    , isMoney(std::move(isMoney)) {}

Task<ScreenOutcome> StagingSync::handle(TallyVoucher voucher) {
    co_return co_await sendOffer(api, co_await stage(std::move(voucher)));
}

bool StagingSync::takes(const TallyVoucher& voucher) const {
    // The type is compared in its accountKey form, so screen.path has to be written in that form
    // too.
    return accountKey(voucher.type) == screen.path && dueForStaging(own, voucher);
}

Task<StagedOffer> StagingSync::stage(TallyVoucher voucher) {
    if (!takes(voucher)) {
        co_return StagedOffer{};
    }
    const QString label = QString(screen.label) + QLatin1Char(' ') + voucher.number;
    Json proposal = proposalStart(companyId, QString(screen.label), voucher);
    // Removal is decided before the ledger lines are looked at, so a cancelled voucher whose lines
    // no longer form a movement can still be proposed for removal.
    if (isRemoval(voucher)) {
        co_return voidOffer(std::move(proposal), voucher, label, tap);
    }
    co_return co_await offerHeldBack(propose(std::move(voucher), std::move(proposal), label), label, tap);
}

Task<StagedOffer> StagingSync::propose(TallyVoucher voucher, Json proposal, QString label) {
    // Three or more lines end as skipped, not as the plain offer of the returns below. None or one
    // passes here and is turned down by sides, which wants exactly two.
    if (voucher.lines.size() > 2) {
        tap(QStringLiteral("%1: %2 with several ledger lines is not handled; not sent")
                .arg(label, QString(screen.label).toLower()));
        co_return StagedOffer{.outcome = ScreenOutcome::skipped};
    }
    // Worked out from the voucher alone, so one that is no movement costs no call to the service.
    const std::optional<Sides> movement = sides(voucher);
    if (!movement) {
        tap(QStringLiteral("%1: not between a %2 and cash or bank; not sent for approval")
                .arg(label, partyWord(screen)));
        co_return StagedOffer{};
    }
    co_await fillAccounts();
    const std::optional<qint64> partyId = accountOf(*partyAccounts, movement->partyLedger);
    const std::optional<qint64> moneyId = accountOf(*moneyAccounts, movement->moneyLedger);
    // When both accounts are missing, the message names the party ledger; the money ledger is
    // named only if the party was found.
    if (!partyId || !moneyId) {
        tap(QStringLiteral("%1: Kovra has no account \"%2\"")
                .arg(label, partyId ? movement->moneyLedger : movement->partyLedger));
        co_return StagedOffer{};
    }
    const Json settled = co_await allocations(voucher.againstBills, voucher.guid, label, *partyId);
    proposal["action"] = "post";
    proposal["partyId"] = *partyId;
    proposal["moneyId"] = *moneyId;
    proposal["amount"] = kovra_json::jsonText(amounts::twoDecimals(movement->amount));
    proposal["narration"] = kovra_json::jsonText(voucher.narration);
    if (!settled.empty()) {
        proposal["notes"] = Json::object();
        proposal["notes"]["allocations"] = settled;
    }
    co_return postOffer(std::move(proposal), own, voucher.guid, *partyId, label, tap);
}

std::optional<StagingSync::Sides> StagingSync::sides(const TallyVoucher& voucher) const {
    // With two lines and equal totals, the party's amount is also the money's amount, which is why
    // Sides holds a single figure.
    if (voucher.lines.size() != 2 || !amounts::agree(voucher.totalDebit(), voucher.totalCredit())) {
        return std::nullopt;
    }
    const VoucherLine* partyLine = nullptr;
    const VoucherLine* moneyLine = nullptr;
    // A receipt of 500 has the customer credited 500 and cash debited 500: the first line becomes
    // partyLine, the second moneyLine, and the amount is 500. With the sides reversed neither test
    // holds, and the voucher is no movement.
    for (const VoucherLine& line : voucher.lines) {
        if (partySide(screen, line) > 0 && isPartyLedger(line.ledger)) {
            partyLine = &line;
        } else if (moneySide(screen, line) > 0 && isMoney(line.ledger)) {
            moneyLine = &line;
        }
    }
    if (!partyLine || !moneyLine) {
        return std::nullopt;
    }
    return Sides{partyLine->ledger, moneyLine->ledger, partySide(screen, *partyLine)};
}

Task<> StagingSync::fillAccounts() {
    // The tables are filled separately. If a lookup throws, its table stays empty and the next
    // voucher asks again, while one already filled is kept.
    if (!partyAccounts) {
        partyAccounts = co_await catalog.accountsByName(partyGroups());
    }
    if (!moneyAccounts) {
        moneyAccounts = co_await catalog.accountsByName(moneyGroups);
    }
}

Task<Json> StagingSync::allocations(BillAmounts bills, QString guid, QString label, qint64 partyId) {
    if (bills.isEmpty()) {
        co_return Json::array();
    }
    const QList<Json> invoices = co_await catalog.invoices(screen);
    QList<Json> entries;
    // The party's entries are fetched only if a bill names one of its invoices; otherwise
    // linkInvoices works with an empty list.
    if (namesAnInvoice(bills, invoices, partyId, screen)) {
        entries = co_await catalog.entries(screen, partyId);
    }
    co_return linkInvoices(bills, entries, tagEnd(guid), invoices, tap, label, partyId, screen);
}

void StagingSync::readAhead(const TallyVoucher& voucher) {
    // These tests mirror those of stage and propose and must change with them, or lists are
    // fetched that no proposal will read.
    if (!takes(voucher) || isRemoval(voucher) || voucher.lines.size() > 2) {
        return;
    }
    const std::optional<Sides> movement = sides(voucher);
    if (!movement) {
        return;
    }
    catalog.accountsAhead(partyGroups());
    catalog.accountsAhead(moneyGroups);
    if (!voucher.againstBills.isEmpty()) {
        catalog.startAhead(allocationsAhead(*movement, voucher.againstBills));
    }
}

// The arguments are taken by value because the task can still be running after readAhead's caller
// has let go of the voucher.
Task<> StagingSync::allocationsAhead(Sides movement, BillAmounts bills) {
    const std::optional<QHash<QString, qint64>> parties = co_await catalog.knownAccountsByName(partyGroups());
    const std::optional<QHash<QString, qint64>> money = co_await catalog.knownAccountsByName(moneyGroups);
    // An absent table or account ends the reading ahead silently; propose makes its own lookup and
    // does the telling.
    if (!parties || !money) {
        co_return;
    }
    const std::optional<qint64> partyId = accountOf(*parties, movement.partyLedger);
    if (!partyId || !accountOf(*money, movement.moneyLedger)) {
        co_return;
    }
    const std::optional<QList<Json>> invoices = co_await catalog.knownInvoices(screen);
    if (invoices && namesAnInvoice(bills, *invoices, *partyId, screen)) {
        catalog.entriesAhead(screen, *partyId);
    }
}
