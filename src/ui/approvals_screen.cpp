/*
 * Shows a company's staged entries as cards and carries the user's decisions on them to the
 * service. The constructor builds the widgets, then starts the first load and the reading of
 * account names. Loads, names and decisions are coroutines that run detached; after each wait they
 * check that the screen still exists before touching it. A fresh load empties the list and raises
 * the generation, by which older replies are recognised and dropped. A confirmed decision ends in
 * a fresh load, so the cards come from the service's state and are not patched in place. Handlers
 * change the members first and then call a redraw method to bring the widgets in line.
 */
#include "ui/approvals_screen.h"

#include "api/kovra_api.h"
#include "api/stage_decisions.h"
#include "common/failures.h"
#include "ui/account_names.h"
#include "ui/approvals_rules.h"
#include "ui/decision_dialog.h"
#include "ui/entry_card.h"
#include "ui/keyboard_focus.h"
#include "ui/page.h"
#include "ui/plain_label.h"
#include "ui/status_banner.h"
#include "ui/status_filter.h"
#include "ui/theme.h"
#include "ui/tick_bar.h"
#include "ui/title_bar.h"

#include <QFrame>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the strip and the page below it, so that the filter and the cards line up.
constexpr int columnWidth = 860;

} // namespace

// In the body, api means the parameter, which is null once the initialiser list has moved from it;
// the member is reached there through this->api or from other methods.
ApprovalsScreen::ApprovalsScreen(std::shared_ptr<KovraApi> api, qint64 companyId, QWidget* parent)
    : QWidget(parent)
    , api(std::move(api))
    , companyId(companyId) {
    setObjectName(QStringLiteral("approvalsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new TitleBar(QStringLiteral("Approvals"), this);
    connect(bar->backButton(), &QPushButton::clicked, this, &ApprovalsScreen::closed);
    refreshButton = theme::button(theme::ButtonKind::text, QStringLiteral("Refresh"));
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setToolTip(QStringLiteral("Refresh"));
    bar->addTrailing(refreshButton);
    connect(refreshButton, &QPushButton::clicked, this, [this] { startLoad(LoadKind::fresh); });
    layout->addWidget(bar);

    // The choice of status and the group decisions stay in view above the entries as they scroll.
    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("approvalsStrip"));
    QVBoxLayout* stripRows = centredColumn(strip, columnWidth, ColumnPlacement::top, 12);
    stripRows->setSpacing(10);
    statusFilter = new StatusFilter(strip);
    connect(statusFilter, &StatusFilter::chosen, this, &ApprovalsScreen::choose);
    stripRows->addWidget(statusFilter);
    tickBar = new TickBar(strip);
    connect(tickBar, &TickBar::tickAllPressed, this, &ApprovalsScreen::tickAll);
    connect(tickBar, &TickBar::clearPressed, this, &ApprovalsScreen::clearTicks);
    // The ticked ids are copied into the decision, so ticks changed or cleared while it runs do
    // not alter what is sent.
    connect(tickBar, &TickBar::approvePressed, this,
            [this] { startDecision(ticked, StageDecision::approve); });
    connect(tickBar, &TickBar::rejectPressed, this, [this] { startDecision(ticked, StageDecision::reject); });
    stripRows->addWidget(tickBar);
    layout->addWidget(strip);

    auto* page = new Page(columnWidth, Page::Placement::top, this);
    layout->addWidget(page, 1);
    QVBoxLayout* column = page->column();

    // The banner keeps its own name, which its look is keyed to; the holder names it for tools and tests.
    bannerHolder = new QWidget(page);
    bannerHolder->setObjectName(QStringLiteral("approvalsBanner"));
    auto* holding = new QVBoxLayout(bannerHolder);
    holding->setContentsMargins(0, 0, 0, 0);
    banner = new StatusBanner({}, theme::primaryBlue, bannerHolder);
    holding->addWidget(banner);
    column->addWidget(bannerHolder);

    cardColumn = new QVBoxLayout;
    cardColumn->setSpacing(10);
    column->addLayout(cardColumn);

    progress = new QProgressBar(page);
    progress->setObjectName(QStringLiteral("loadingIndicator"));
    // An equal minimum and maximum make Qt show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    column->addWidget(progress);
    emptyText = new PlainLabel({}, page);
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setAlignment(Qt::AlignCenter);
    theme::setTextStyle(emptyText, 14, QFont::Normal, true);
    column->addWidget(emptyText);
    showMore = theme::button(theme::ButtonKind::outlined, QStringLiteral("Show more"), page);
    showMore->setObjectName(QStringLiteral("showMoreButton"));
    connect(showMore, &QPushButton::clicked, this, [this] { startLoad(LoadKind::more); });
    column->addWidget(showMore, 0, Qt::AlignHCenter);

    // Loading comes after all the widgets are made, because load() reaches redraw(), which uses
    // their pointers unchecked.
    startLoad(LoadKind::fresh);
    startDetached(readAccountNames(), QStringLiteral("account names of the approvals"));
}

void ApprovalsScreen::startLoad(LoadKind kind) {
    startDetached(load(kind), QStringLiteral("staged entries"));
}

void ApprovalsScreen::startDecision(QList<qint64> ids, StageDecision decision) {
    startDetached(decide(std::move(ids), decision), QStringLiteral("decision on staged entries"));
}

// Fetches one page and appends its cards. A fresh load starts from an empty list and no cursor; a
// further one goes on from the cursor the last page left. On failure the cursor stays as it was,
// so "Show more" can ask for the same page again.
Task<> ApprovalsScreen::load(LoadKind kind) {
    const QPointer<ApprovalsScreen> self(this);
    if (kind == LoadKind::fresh) {
        ++generation;
        entries.clear();
        cursor.reset();
        // Ticks go with the cards they belong to; otherwise a group decision could include entries
        // no longer on view.
        ticked.clear();
        removeCards();
    }
    // Suppose load 1 is waiting when the user picks another status: the fresh load sets the
    // generation to 2. When the first reply comes, 2 differs from 1 and it returns without adding
    // cards or ending the loading state, which now belongs to load 2.
    const int started = generation;
    const std::optional<qint64> from = kind == LoadKind::more ? cursor : std::nullopt;
    const std::optional<QString> status = filter;
    setLoading(true);
    try {
        StageList page = co_await api->stageList(companyId, from, status);
        if (!self || generation != started) {
            co_return;
        }
        // The cards are added while loading is still on, so they start with their decisions
        // disabled; setLoading(false) below opens them.
        addCards(page.rows);
        counts = std::move(page.counts);
        cursor = page.nextCursor;
    } catch (const Failure& failure) {
        if (!self || generation != started) {
            co_return;
        }
        message = failure.message();
    }
    setLoading(false);
    // A superseded load has returned before this point, so the request for focus waits for the
    // load that really fills the list.
    if (refocusAfterLoad) {
        refocusAfterLoad = false;
        focusAfterDecision();
    }
}

Task<> ApprovalsScreen::readAccountNames() {
    const QPointer<ApprovalsScreen> self(this);
    // The leading colons pick the free function; without them the name would mean this method. No
    // generation is checked, since the names do not depend on the filter or the page.
    QMap<qint64, QString> names = co_await ::readAccountNames(api);
    if (!self) {
        co_return;
    }
    accountNames = std::move(names);
    // Cards made before the names came are updated here; later ones get the names when they are
    // built.
    for (EntryCard* card : std::as_const(cards)) {
        card->showAccountNames(accountNames);
    }
}

Task<> ApprovalsScreen::decide(QList<qint64> ids, StageDecision decision) {
    const QPointer<ApprovalsScreen> self(this);
    // Checked again after the dialog, because deciding is set only on confirmation and another
    // decision may have been confirmed in the meantime.
    if (deciding) {
        co_return;
    }
    const std::optional<QString> note = co_await askDecision(this, decision, ids.size());
    if (!note || !self || deciding) {
        co_return;
    }
    // From here until the service has answered, no decision can start: a fresh load meanwhile (another
    // status chosen) ends the list's loading, not the decision.
    setDeciding(true);
    message.reset();
    redraw();
    QString outcome;
    try {
        const QList<Json> answers = co_await api->stageDecide(companyId, ids, decision, *note);
        outcome = approvals_rules::outcomeText(answers, decision);
    } catch (const Failure& failure) {
        // A failed call also goes on to the reload below, so the list shows what the service holds
        // whatever became of the request.
        outcome = failure.message();
    }
    if (!self) {
        co_return;
    }
    setDeciding(false);
    // load() does not clear the message when it starts, so the outcome stays in the banner while
    // the list reloads, unless that load fails and puts its own message there.
    message = outcome;
    // The cards decided on go with the reload; the keyboard then goes to the first entry left.
    refocusAfterLoad = true;
    startLoad(LoadKind::fresh);
}

void ApprovalsScreen::choose(std::optional<QString> status) {
    // The filter is set before the load starts, since load() takes its copy of it then.
    filter = std::move(status);
    message.reset();
    startLoad(LoadKind::fresh);
}

void ApprovalsScreen::toggleTick(qint64 id, bool on) {
    if (on && !ticked.contains(id) && ticked.size() < stage_decisions::mostIds) {
        ticked.append(id);
    } else if (!on) {
        ticked.removeAll(id);
    }
    // The card is set from the list, not from the argument: a tick refused because the limit is
    // reached is taken off the card again.
    if (EntryCard* card = cardsById.value(id)) {
        card->setTicked(ticked.contains(id));
    }
    redraw();
}

void ApprovalsScreen::tickAll() {
    for (const qint64 id : tickable()) {
        // Ticks made earlier are kept and count towards the limit. Equality is enough, as neither
        // this method nor toggleTick() lets the list grow past it.
        if (ticked.size() == stage_decisions::mostIds) {
            break;
        }
        if (!ticked.contains(id)) {
            ticked.append(id);
        }
    }
    redrawTicks();
}

void ApprovalsScreen::clearTicks() {
    ticked.clear();
    redrawTicks();
}

void ApprovalsScreen::addCards(const QList<Json>& rows) {
    for (const Json& row : rows) {
        auto* card = new EntryCard(row, accountNames, this);
        card->setDecisionsEnabled(decisionsOpen());
        entries.append(card->entry());
        cards.append(card);
        // An entry without an id still gets a card, but it cannot be found by id or ticked.
        if (card->entry().id) {
            cardsById.insert(*card->entry().id, card);
        }
        connect(card, &EntryCard::tickToggled, this, &ApprovalsScreen::toggleTick);
        // A decision asked on a card concerns that entry alone, whatever else is ticked.
        connect(card, &EntryCard::decisionAsked, this,
                [this](qint64 id, StageDecision decision) { startDecision(QList<qint64>{id}, decision); });
        cardColumn->addWidget(card);
        // Shown at once, not when the layout gets round to it, so that a page appears in one redraw.
        card->show();
    }
}

void ApprovalsScreen::removeCards() {
    for (EntryCard* card : std::as_const(cards)) {
        // Deletion waits for the event loop, so a card whose signal is still being handled stays
        // valid; hiding takes it off the screen at once.
        card->hide();
        card->deleteLater();
    }
    cards.clear();
    cardsById.clear();
}

void ApprovalsScreen::setLoading(bool on) {
    loading = on;
    redrawDecisions();
    redraw();
}

// Redraws only the cards' buttons. The caller sees to the rest: decide() calls redraw() after
// turning it on, and starts a load after turning it off.
void ApprovalsScreen::setDeciding(bool on) {
    deciding = on;
    redrawDecisions();
}

bool ApprovalsScreen::decisionsOpen() const {
    return !loading && !deciding;
}

void ApprovalsScreen::redrawDecisions() {
    for (EntryCard* card : std::as_const(cards)) {
        card->setDecisionsEnabled(decisionsOpen());
    }
}

void ApprovalsScreen::focusAfterDecision() {
    for (EntryCard* card : std::as_const(cards)) {
        // Cards that have nothing to focus are passed over; if none takes the focus, the status
        // filter does.
        if (keyboard_focus::focusFirst(card)) {
            return;
        }
    }
    statusFilter->focusChosen();
}

void ApprovalsScreen::redraw() {
    refreshButton->setEnabled(!loading);
    statusFilter->draw(filter, counts);
    bannerHolder->setVisible(message.has_value());
    banner->setText(message.value_or(QString()));
    tickBar->draw(ticked.size(), tickable().size(), decisionsOpen());
    // Shown for decisions too, so the bar stays when a load ends before the decision does.
    progress->setVisible(loading || deciding);
    emptyText->setVisible(!loading && entries.isEmpty());
    // With no status chosen the optional is empty and compares unequal, which gives the general
    // text.
    emptyText->setText(filter == QLatin1String("Pending") ? QStringLiteral("Nothing is waiting for approval.")
                                                          : QStringLiteral("Nothing here."));
    showMore->setVisible(!loading && !entries.isEmpty() && cursor.has_value());
}

void ApprovalsScreen::redrawTicks() {
    for (EntryCard* card : std::as_const(cards)) {
        if (card->entry().id) {
            card->setTicked(ticked.contains(*card->entry().id));
        }
    }
    redraw();
}

// Covers only the entries loaded so far, so the number can grow with each further page.
QList<qint64> ApprovalsScreen::tickable() const {
    return approvals_rules::tickableIds(entries);
}
