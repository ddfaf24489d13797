// What each section of the status screen shows, by tables of the facts it is drawn from.

#include "ui/status_rules.h"

#include "ui/theme.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace status_rules {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of MonthBar; moved into the tests' namespace it would no longer be picked. It also prints the
// bar held in an optional. A failed comparison then reads 3 of 12 "3 of 12 months done" rather
// than a dump of bytes.
void PrintTo(const MonthBar& bar, std::ostream* out) {
    *out << bar.done << " of " << bar.total << " \"" << bar.text.toStdString() << '"';
}

// Needed because the last test compares whole ReportButtonsView values, which GoogleTest prints
// through this overload when they differ. Like the printer above, it must be in the type's own
// namespace.
void PrintTo(const ReportButtonsView& view, std::ostream* out) {
    *out << (view.shown ? "shown" : "hidden") << " \"" << view.detailsText.toStdString() << '"';
}

} // namespace status_rules

namespace status_rules_test {

using namespace status_rules;

const QString ownerOnlySentence =
    QStringLiteral("Only an Owner or Partner can use Quillset. Sign out and sign in with such a login.");
// The part of the sentence that is the same with and without a reason from the service. The
// two-way test expects it alone when the reason is empty, and followed by the reason in brackets
// otherwise.
const QString twoWayOffSentence =
    QStringLiteral("Two-way sync: off. Nothing is sent for approval; entries are synced one way.");

// Builds a company whose name and guid are the only parts that vary between cases. The dates are
// fixed fillers: no expectation in these tests reads them.
TallyCompany companyNamed(const QString& name, const QString& guid) {
    return TallyCompany{.name = name,
                        .guid = guid,
                        .startingFrom = QDate(2026, 4, 1),
                        .booksFrom = QDate(2026, 4, 1),
                        .endingAt = std::nullopt};
}

// An absent nameProblem is how the facts say that a company passes the firm check. The name itself
// is not compared here, so a company such as "Kovra Demo Traders (2025-26)" passes because it is
// built with this helper.
CompanyFacts firmCompany(const QString& name, const QString& guid) {
    return CompanyFacts{.company = companyNamed(name, guid), .nameProblem = std::nullopt};
}

// A nameProblem that holds a text marks the company as failing the firm check. The picker then
// leaves it out, the run buttons hide, and the sync section repeats this same text as its warning.
CompanyFacts otherFirmCompany(const QString& name, const QString& guid) {
    return CompanyFacts{.company = companyNamed(name, guid),
                        .nameProblem = QStringLiteral("%1 is not a company of Kovra Demo Traders").arg(name)};
}

// The id is a Json value because the tests use both kinds of id: strings such as "MUM" and numbers
// such as 12. It is taken by value and moved into the branch.
Branch branchOf(Json id, const QString& name) {
    return Branch{.id = std::move(id), .name = name};
}

// An Owner of the demo firm with its company chosen and passing the firm check, two-way sync on and
// nothing going on: each case changes what it is about.
StatusFacts ownerFacts() {
    StatusFacts facts;
    facts.username = QStringLiteral("demo");
    facts.firmName = QStringLiteral("Kovra Demo Traders");
    facts.mayApprove = true;
    facts.companies = {firmCompany(QStringLiteral("Kovra Demo Traders"), QStringLiteral("guid-demo"))};
    facts.activeCompany = QStringLiteral("Kovra Demo Traders");
    facts.companyGuid = QStringLiteral("guid-demo");
    // Has to come after the list is filled, since constFirst needs a non-empty list. The list,
    // companyGuid and selected are separate facts that nothing here keeps in step: a case that
    // changes one leaves the other two at the demo company unless it sets them as well.
    facts.selected = facts.companies.constFirst();
    facts.interval = 30;
    facts.twoWay = TwoWayState{.enabled = true, .reason = QString()};
    return facts;
}

using Change = std::function<void(StatusFacts&)>;

// Starts from freshly built facts on each call, so one case's change can't leak into the next. The
// change must hold a callable, because calling an empty std::function throws; that is why the
// cases with nothing to alter pass a lambda with an empty body.
StatusFacts ownerFactsWith(const Change& change) {
    StatusFacts facts = ownerFacts();
    change(facts);
    return facts;
}

// Qt takes a date and time given without a zone as local time. The banners expected below show
// this moment as "01 Jan 09:00".
const QDateTime newYearMorning(QDate(2027, 1, 1), QTime(9, 0));

// The three counts are fixed because the expected banners spell them out: 30 groups, 120 ledgers,
// 4410 vouchers. The error count and the list of problems are set independently, so a caller that
// wants them to agree must pass matching values, such as 15 and numberedProblems(15). Without a
// list the summary has no problems.
SyncSummary summaryOf(RunStatus status, qint64 errors, QStringList problems = {}) {
    SyncSummary summary;
    summary.status = status;
    summary.groups = 30;
    summary.ledgers = 120;
    summary.vouchers = 4410;
    summary.errors = errors;
    summary.problems = std::move(problems);
    return summary;
}

// Numbers start at 1, so the problem at index 0 is "Ledger 1 has no group". The banner test relies
// on this when it expects index + 1 in each line. A count of 0 gives an empty list.
QStringList numberedProblems(int count) {
    QStringList problems;
    for (int index = 1; index <= count; ++index) {
        problems.append(QStringLiteral("Ledger %1 has no group").arg(index));
    }
    return problems;
}

TEST(StatusRules, TheAccountNamesTheFirmWhenItIsKnown) {
    // What decides is whether the firm's name is present, not whether it has any text. With no
    // value the account is just "demo", while a present but empty name still goes through the
    // longer form and leaves " (demo)" with its leading space.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("Kovra Demo Traders"), QStringLiteral("Kovra Demo Traders (demo)")},
        {std::nullopt, QStringLiteral("demo")},
        {QString(), QStringLiteral(" (demo)")},
    };
    for (const auto& [firm, expected] : cases) {
        const StatusFacts facts = ownerFactsWith([&firm](StatusFacts& made) { made.firmName = firm; });
        EXPECT_EQ(accountText(facts), expected) << firm.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// A run and a short operation have the same effect here: the offer, its version and its notes stay
// on screen and only installing is disabled. With no update the result has to equal a
// default-constructed view.
TEST(StatusRules, TheUpdateShowsWhileOfferedAndWaitsForRunsAndShortOperations) {
    const Update withNotes{.version = QStringLiteral("0.2.6"),
                           .notes = QStringLiteral("Faster voucher reads"),
                           .url = QUrl(),
                           .sha256 = QString()};
    const Update withoutNotes{
        .version = QStringLiteral("0.3.0"), .notes = QString(), .url = QUrl(), .sha256 = QString()};
    const QString offered = QStringLiteral("Version 0.2.6 is available");
    const struct {
        const char* name;
        std::optional<Update> update;
        bool syncing;
        bool busy;
        UpdateView expected;
    } cases[] = {
        {"no update", std::nullopt, false, false, UpdateView{}},
        {"offered", withNotes, false, false, {true, offered, withNotes.notes, true}},
        {"no notes",
         withoutNotes,
         false,
         false,
         {true, QStringLiteral("Version 0.3.0 is available"), {}, true}},
        {"during a run", withNotes, true, false, {true, offered, withNotes.notes, false}},
        {"busy", withNotes, false, true, {true, offered, withNotes.notes, false}},
    };
    // The names are bound to the row's fields by position, so a field added to or moved in the
    // struct needs the same change here. The view is compared field by field, so that a failure
    // points at the field, and the streamed name tells which row it was.
    for (const auto& [name, update, syncing, busy, expected] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.update = update;
            made.syncing = syncing;
            made.busy = busy;
        });
        const UpdateView view = updateView(facts);
        EXPECT_EQ(view.shown, expected.shown) << name;
        EXPECT_EQ(view.version, expected.version) << name;
        EXPECT_EQ(view.notes, expected.notes) << name;
        EXPECT_EQ(view.installEnabled, expected.installEnabled) << name;
    }
}

// Loading differs from the run buttons: a run in progress leaves it enabled, and only busy
// disables it. A message is shown as the error and doesn't block loading, so the user can try
// again.
TEST(StatusRules, LoadCompaniesWaitsOnlyForShortOperationsAndTheMessageShowsInRed) {
    const struct {
        const char* name;
        Change change;
        bool loadEnabled;
        std::optional<QString> error;
    } cases[] = {
        {"idle", [](StatusFacts&) {}, true, std::nullopt},
        {"during a run", [](StatusFacts& facts) { facts.syncing = true; }, true, std::nullopt},
        {"busy", [](StatusFacts& facts) { facts.busy = true; }, false, std::nullopt},
        {"a message",
         [](StatusFacts& facts) { facts.message = QStringLiteral("Tally is not running at that address"); },
         true, QStringLiteral("Tally is not running at that address")},
    };
    for (const auto& [name, change, loadEnabled, error] : cases) {
        const TallyConnectionView view = tallyConnectionView(ownerFactsWith(change));
        EXPECT_EQ(view.loadEnabled, loadEnabled) << name;
        EXPECT_EQ(view.error, error) << name;
    }
}

// Three outcomes are told apart. An empty list hides the picker without a message; a list with at
// least one passing company shows those cards; a list where none passes shows the picker with the
// no-match sentence and no cards. An unknown firm leaves empty quotation marks in that sentence
// instead of dropping it.
TEST(StatusRules, ThePickerShowsTheFirmsCompaniesOrSaysThatNoneMatches) {
    const CompanyFacts demo = firmCompany(QStringLiteral("Kovra Demo Traders"), QStringLiteral("guid-demo"));
    const CompanyFacts lastYear =
        firmCompany(QStringLiteral("Kovra Demo Traders (2025-26)"), QStringLiteral("guid-last-year"));
    const CompanyFacts khanna =
        otherFirmCompany(QStringLiteral("Khanna & Co."), QStringLiteral("guid-khanna"));
    const struct {
        const char* name;
        std::optional<QString> firm;
        QList<CompanyFacts> companies;
        QStringList cards;
        std::optional<QString> noMatch;
        bool shown;
    } cases[] = {
        {"nothing listed", QStringLiteral("Kovra Demo Traders"), {}, {}, std::nullopt, false},
        {"other firms left out, Tally's order kept",
         QStringLiteral("Kovra Demo Traders"),
         {khanna, lastYear, demo},
         {QStringLiteral("Kovra Demo Traders (2025-26)"), QStringLiteral("Kovra Demo Traders")},
         std::nullopt,
         true},
        {"none of the firm",
         QStringLiteral("Kovra Demo Traders"),
         {khanna},
         {},
         QStringLiteral("No open Tally company matches your Kovra firm \"Kovra Demo Traders\"."),
         true},
        {"none of an unknown firm",
         std::nullopt,
         {khanna},
         {},
         QStringLiteral("No open Tally company matches your Kovra firm \"\"."),
         true},
    };
    for (const auto& [name, firm, companies, cards, noMatch, shown] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.firmName = firm;
            made.companies = companies;
        });
        const CompanyPickerView view = companyPickerView(facts);
        // The names are gathered in the order of the cards, so this comparison checks the order as
        // well as the filter: from the other firm's company, last year's and the demo one, the
        // last two must remain, in that order.
        QStringList names;
        for (const TallyCompany& company : view.cards) {
            names.append(company.name);
        }
        EXPECT_EQ(names, cards) << name;
        EXPECT_EQ(view.noMatch, noMatch) << name;
        EXPECT_EQ(view.shown(), shown) << name;
        // The active company and the chosen guid are passed on unchanged, whatever the list holds.
        // In the rows that list just the other firm's company they still name the demo company,
        // which has no card there.
        EXPECT_EQ(view.activeCompany, facts.activeCompany) << name;
        EXPECT_EQ(view.chosenGuid, facts.companyGuid) << name;
    }
}

TEST(StatusRules, TheIntervalsAreNeverAndFourCountsOfMinutes) {
    const std::pair<qint64, const char*> expected[] = {
        {0, "never"}, {2, "2 min"}, {5, "5 min"}, {10, "10 min"}, {30, "30 min"}};
    const auto& choices = intervalChoices();
    // Must stop the test when the sizes differ, because the loop runs over the choices and indexes
    // the expected rows with the same number; a longer list of choices would read past the end of
    // the expected array.
    ASSERT_EQ(choices.size(), std::size(expected));
    for (std::size_t index = 0; index < choices.size(); ++index) {
        EXPECT_EQ(choices[index].minutes, expected[index].first) << index;
        EXPECT_EQ(choices[index].label, QString::fromUtf8(expected[index].second)) << index;
    }
}

// Visibility, enabling and texts follow different facts. The buttons show when the selected
// company passes the firm check; linking old entries also needs two-way sync known to be on. A run
// or a busy state disables the buttons but doesn't hide them, and only a run changes the text to
// "Syncing...". The tooltip appears when two-way sync is known to be off, not when its state is
// unknown.
TEST(StatusRules, TheRunButtonsShowForACompanyThatPassesTheFirmCheckAndWaitForAnyRun) {
    const CompanyFacts khanna =
        otherFirmCompany(QStringLiteral("Khanna & Co."), QStringLiteral("guid-khanna"));
    const struct {
        const char* name;
        Change change;
        bool runsShown;
        bool linkOldShown;
        bool runsEnabled;
        QString syncText;
        QString pullToolTip;
    } cases[] = {
        {"two-way on", [](StatusFacts&) {}, true, true, true, QStringLiteral("Tally to Kovra"), QString()},
        {"two-way off",
         [](StatusFacts& facts) { facts.twoWay = TwoWayState{.enabled = false, .reason = {}}; }, true, false,
         true, QStringLiteral("Tally to Kovra"), AppController::twoWayOffText},
        {"two-way unknown", [](StatusFacts& facts) { facts.twoWay.reset(); }, true, false, true,
         QStringLiteral("Tally to Kovra"), QString()},
        {"syncing", [](StatusFacts& facts) { facts.syncing = true; }, true, true, false,
         QStringLiteral("Syncing..."), QString()},
        {"busy", [](StatusFacts& facts) { facts.busy = true; }, true, true, false,
         QStringLiteral("Tally to Kovra"), QString()},
        {"no company chosen",
         [](StatusFacts& facts) {
             // Here both the guid and the selected company are cleared. The next row clears only
             // the selected company, keeps the guid, and expects the same result: a stored guid
             // without a listed company to match it is not enough to show the buttons.
             facts.companyGuid.reset();
             facts.selected.reset();
         },
         false, false, true, QStringLiteral("Tally to Kovra"), QString()},
        {"chosen company not listed", [](StatusFacts& facts) { facts.selected.reset(); }, false, false, true,
         QStringLiteral("Tally to Kovra"), QString()},
        {"chosen company of another firm",
         [&khanna](StatusFacts& facts) {
             // The three facts are changed together so that the other firm's company is listed,
             // chosen and selected, as a consistent state would have it.
             facts.companies = {khanna};
             facts.companyGuid = khanna.company.guid;
             facts.selected = khanna;
         },
         false, false, true, QStringLiteral("Tally to Kovra"), QString()},
        {"another firm with two-way off, during a run",
         [&khanna](StatusFacts& facts) {
             // Combines several causes to show that they don't mask one another: the buttons are
             // hidden, yet they are also disabled and carry the running text. The tooltip is the
             // fixed text of AppController, not the service's reason "Not in this plan".
             facts.selected = khanna;
             facts.twoWay = TwoWayState{.enabled = false, .reason = QStringLiteral("Not in this plan")};
             facts.syncing = true;
         },
         false, false, false, QStringLiteral("Syncing..."), AppController::twoWayOffText},
    };
    for (const auto& [name, change, runsShown, linkOldShown, runsEnabled, syncText, pullToolTip] : cases) {
        const RunButtonsView view = runButtonsView(ownerFactsWith(change));
        EXPECT_EQ(view.runsShown, runsShown) << name;
        EXPECT_EQ(view.linkOldShown, linkOldShown) << name;
        EXPECT_EQ(view.runsEnabled, runsEnabled) << name;
        EXPECT_EQ(view.syncText, syncText) << name;
        EXPECT_EQ(view.pullToolTip, pullToolTip) << name;
    }
}

// A choice is offered when there are at least two branches and a company is chosen. One branch
// isn't offered even if it is the stored one. The stored id is preselected only if it is found in
// the list: "PUN" is, while "DEL" leaves the choice offered with nothing chosen. Stored ids are
// text, so "14" has to match the branch whose Json id is the number 14.
TEST(StatusRules, TheBranchesAreOfferedWhenThereIsAChoiceAndShowTheStoredOneOnlyWhenItIsAmongThem) {
    const QList<Branch> two{branchOf("MUM", QStringLiteral("Mumbai")),
                            branchOf("PUN", QStringLiteral("Pune"))};
    const QList<Branch> numbered{branchOf(12, QStringLiteral("Head office")),
                                 branchOf(14, QStringLiteral("Depot")), branchOf(15, QStringLiteral("Shop"))};
    const struct {
        const char* name;
        QList<Branch> branches;
        std::optional<QString> guid;
        std::optional<QString> stored;
        bool offered;
        std::optional<QString> chosenId;
    } cases[] = {
        {"no branches", {}, QStringLiteral("guid-demo"), std::nullopt, false, std::nullopt},
        {"one branch",
         {branchOf("MUM", QStringLiteral("Mumbai"))},
         QStringLiteral("guid-demo"),
         QStringLiteral("MUM"),
         false,
         std::nullopt},
        {"two, nothing stored", two, QStringLiteral("guid-demo"), std::nullopt, true, std::nullopt},
        {"two, one of them stored", two, QStringLiteral("guid-demo"), QStringLiteral("PUN"), true,
         QStringLiteral("PUN")},
        {"two, a branch the firm no longer has", two, QStringLiteral("guid-demo"), QStringLiteral("DEL"),
         true, std::nullopt},
        {"two, no company chosen", two, std::nullopt, std::nullopt, false, std::nullopt},
        {"numbered ids", numbered, QStringLiteral("guid-demo"), QStringLiteral("14"), true,
         QStringLiteral("14")},
    };
    for (const auto& [name, branches, guid, stored, offered, chosenId] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.branches = branches;
            made.companyGuid = guid;
            made.storedBranch = stored;
        });
        const RunButtonsView view = runButtonsView(facts);
        // A mismatch ends the whole test, so later rows aren't run. The check below it is still
        // needed, as in rows where no choice is expected there is no branch view to read.
        ASSERT_EQ(view.branch.has_value(), offered) << name;
        if (view.branch) {
            EXPECT_EQ(view.branch->branches, branches) << name;
            EXPECT_EQ(view.branch->chosenId, chosenId) << name;
        }
    }
}

// The word enabled has two meanings here. In TwoWayState it is the service's setting, which the
// view gives as on; in TwoWayView it says whether the switch can be operated. So a run or a busy
// state gives on = true with enabled = false, and a setting that is off gives the reverse. An
// unknown state must equal a default-constructed view.
TEST(StatusRules, TheTwoWaySwitchFollowsTheServiceAndSaysWhyItIsOff) {
    const struct {
        const char* name;
        Change change;
        TwoWayView expected;
    } cases[] = {
        {"unknown", [](StatusFacts& facts) { facts.twoWay.reset(); }, TwoWayView{}},
        {"on",
         [](StatusFacts&) {},
         {.shown = true, .on = true, .enabled = true, .sentence = QStringLiteral("Two-way sync: on")}},
        {"off without a reason",
         [](StatusFacts& facts) { facts.twoWay = TwoWayState{.enabled = false, .reason = {}}; },
         {.shown = true, .on = false, .enabled = true, .sentence = twoWayOffSentence}},
        {"off with the service's reason",
         [](StatusFacts& facts) {
             facts.twoWay = TwoWayState{.enabled = false,
                                        .reason = QStringLiteral("Two-way sync is not part of this plan")};
         },
         {.shown = true,
          .on = false,
          .enabled = true,
          .sentence = twoWayOffSentence + QStringLiteral(" (Two-way sync is not part of this plan)")}},
        {"during a run",
         [](StatusFacts& facts) { facts.syncing = true; },
         {.shown = true, .on = true, .enabled = false, .sentence = QStringLiteral("Two-way sync: on")}},
        {"busy",
         [](StatusFacts& facts) { facts.busy = true; },
         {.shown = true, .on = true, .enabled = false, .sentence = QStringLiteral("Two-way sync: on")}},
    };
    for (const auto& [name, change, expected] : cases) {
        const TwoWayView view = twoWayView(ownerFactsWith(change));
        EXPECT_EQ(view.shown, expected.shown) << name;
        EXPECT_EQ(view.on, expected.on) << name;
        EXPECT_EQ(view.enabled, expected.enabled) << name;
        EXPECT_EQ(view.sentence, expected.sentence) << name;
    }
}

TEST(StatusRules, TheSyncSectionGivesAStaffUserOnlyTheOwnerOrPartnerSentence) {
    // The waiting counts and the summary are filled in so that the staff user has something to be
    // shown. The summary also matters for the report check below: an ended run is one of the two
    // things that make the report buttons show.
    const StatusFacts staff = ownerFactsWith([](StatusFacts& facts) {
        facts.username = QStringLiteral("staff");
        facts.mayApprove = false;
        facts.waiting = AppController::WaitingCounts{.approved = 1, .pending = 2};
        facts.lastSummary = summaryOf(RunStatus::success, 0);
    });
    const SyncView forStaff = syncView(staff, false);
    EXPECT_EQ(forStaff.ownerOnly, ownerOnlySentence);
    EXPECT_TRUE(forStaff.report.shown) << "the report is there for every user";

    // The counterpart with the unchanged owner facts: no sentence about the login, and both the
    // run buttons and the two-way switch are there.
    const SyncView forOwner = syncView(ownerFacts(), false);
    EXPECT_EQ(forOwner.ownerOnly, std::nullopt);
    EXPECT_TRUE(forOwner.runButtons.runsShown);
    EXPECT_TRUE(forOwner.twoWay.shown);
}

// The sentence gives the pending count first and the approved one second, the opposite of the
// order of the struct. The unequal values 21 and 3 would expose a swap. Counts of zero still give
// a sentence; only counts that weren't read give none. The firm warning is the selected company's
// nameProblem word for word, and clearing the selection removes it.
TEST(StatusRules, TheSyncSectionCountsWhatWaitsAndWarnsOfAChosenCompanyOfAnotherFirm) {
    const CompanyFacts khanna =
        otherFirmCompany(QStringLiteral("Khanna & Co."), QStringLiteral("guid-khanna"));
    const struct {
        const char* name;
        Change change;
        std::optional<QString> waiting;
        std::optional<QString> firmCheck;
    } cases[] = {
        {"nothing read", [](StatusFacts&) {}, std::nullopt, std::nullopt},
        {"counts read",
         [](StatusFacts& facts) {
             facts.waiting = AppController::WaitingCounts{.approved = 3, .pending = 21};
         },
         QStringLiteral("Waiting for approval: 21. Approved, to write into Tally: 3."), std::nullopt},
        {"none waiting",
         [](StatusFacts& facts) {
             facts.waiting = AppController::WaitingCounts{.approved = 0, .pending = 0};
         },
         QStringLiteral("Waiting for approval: 0. Approved, to write into Tally: 0."), std::nullopt},
        {"a company of another firm", [&khanna](StatusFacts& facts) { facts.selected = khanna; },
         std::nullopt, khanna.nameProblem},
        {"no company chosen", [](StatusFacts& facts) { facts.selected.reset(); }, std::nullopt, std::nullopt},
    };
    for (const auto& [name, change, waiting, firmCheck] : cases) {
        const SyncView view = syncView(ownerFactsWith(change), false);
        EXPECT_EQ(view.waiting, waiting) << name;
        EXPECT_EQ(view.firmCheck, firmCheck) << name;
    }
}

// Progress needs both a run and a first reported step. A progress left over after a run is
// ignored, and a run that has reported nothing shows nothing yet. The opening stage sets no month
// counts, so its text shows without a bar.
TEST(StatusRules, TheProgressShowsOnlyDuringARunAndItsBarCountsTheMonthsOnceKnown) {
    RunProgress opening;
    opening.stage = QStringLiteral("registering the company");
    RunProgress inJuly;
    inJuly.stage = QStringLiteral("reading the entries of Jul 2026 from Tally");
    inJuly.monthsDone = 3;
    inJuly.monthsTotal = 12;
    inJuly.vouchersSent = 120;
    const struct {
        const char* name;
        bool syncing;
        std::optional<RunProgress> progress;
        bool shown;
        std::optional<MonthBar> months;
    } cases[] = {
        {"between runs", false, std::nullopt, false, std::nullopt},
        {"a progress left from a run that ended", false, inJuly, false, std::nullopt},
        {"a run before its first step", true, std::nullopt, false, std::nullopt},
        {"before the voucher pass", true, opening, true, std::nullopt},
        {"in the voucher pass", true, inJuly, true,
         MonthBar{.done = 3, .total = 12, .text = QStringLiteral("3 of 12 months done")}},
    };
    for (const auto& [name, syncing, progress, shown, months] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.syncing = syncing;
            made.progress = progress;
        });
        const ProgressView view = progressView(facts);
        EXPECT_EQ(view.shown, shown) << name;
        EXPECT_EQ(view.months, months) << name;
        // The guard makes the dereference valid, because both rows that expect progress to show
        // also supply one. The expected text comes from progressText itself, so this checks that
        // the view uses that function and says nothing about its wording.
        if (shown) {
            EXPECT_EQ(view.text, progressText(*progress)) << name;
        }
    }

    // A count of months done past the end leaves the bar full, not beyond it.
    RunProgress pastTheEnd = inJuly;
    // One more than the total of 12 copied from the July progress. The view has to limit it,
    // giving 12 of 12 rather than 13 of 12.
    pastTheEnd.monthsDone = 13;
    const StatusFacts late = ownerFactsWith([&pastTheEnd](StatusFacts& made) {
        made.syncing = true;
        made.progress = pastTheEnd;
    });
    // The months are copied out because the view is a temporary that is gone after this statement.
    // The assertion that follows must come before the bar is read through the optional.
    const std::optional<MonthBar> full = progressView(late).months;
    ASSERT_TRUE(full);
    EXPECT_EQ(full->done, 12);
    EXPECT_EQ(full->total, 12);
}

// The rows sit on the edges of two rules. One error takes the singular, while 0, 15 and 40 take
// the plural. Fifteen problems are listed in full with no closing line; forty are cut to the first
// fifteen, and the line counts the rest: 40 - 15 = 25. The colour follows the status, not the
// number of errors.
TEST(StatusRules, TheLastSyncsBannerTakesTheColourOfItsStatusAndListsTheFirstFifteenProblems) {
    const struct {
        const char* name;
        SyncSummary summary;
        QString banner;
        QRgb colour;
        int problemsShown;
        std::optional<QString> more;
    } cases[] = {
        {"success", summaryOf(RunStatus::success, 0),
         QStringLiteral("Last sync 01 Jan 09:00: success: 30 groups, 120 ledgers, 4410 vouchers, 0 errors"),
         theme::successGreen, 0, std::nullopt},
        {"partial", summaryOf(RunStatus::partial, 1, numberedProblems(1)),
         QStringLiteral("Last sync 01 Jan 09:00: partial: 30 groups, 120 ledgers, 4410 vouchers, 1 error"),
         theme::warningAmber, 1, std::nullopt},
        {"partial with fifteen problems", summaryOf(RunStatus::partial, 15, numberedProblems(15)),
         QStringLiteral("Last sync 01 Jan 09:00: partial: 30 groups, 120 ledgers, 4410 vouchers, 15 errors"),
         theme::warningAmber, 15, std::nullopt},
        {"failed with many problems", summaryOf(RunStatus::failed, 40, numberedProblems(40)),
         QStringLiteral("Last sync 01 Jan 09:00: failed: 30 groups, 120 ledgers, 4410 vouchers, 40 errors"),
         theme::errorRed, 15, QStringLiteral("and 25 more. Press \"Copy report\" to see all of them.")},
    };
    for (const auto& [name, summary, banner, colour, problemsShown, more] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.lastSummary = summary;
            made.lastSyncAt = newYearMorning;
        });
        const LastRunsView view = lastRunsView(facts);
        EXPECT_TRUE(view.shown()) << name;
        EXPECT_EQ(view.writeStop, std::nullopt) << name;
        // Ends the test if there is no banner, since the next lines read through it. The size
        // check further down does the same job for the loop, which would otherwise index past the
        // end of a list that is too short.
        ASSERT_TRUE(view.lastSync) << name;
        EXPECT_EQ(view.lastSync->text, banner) << name;
        EXPECT_EQ(view.lastSync->colour, colour) << name;
        ASSERT_EQ(view.problems.shown.size(), problemsShown) << name;
        for (int index = 0; index < problemsShown; ++index) {
            // The view puts "- " before each problem and keeps the summary's order, so index 14
            // must be "- Ledger 15 has no group" even when forty were reported.
            EXPECT_EQ(view.problems.shown.at(index),
                      QStringLiteral("- Ledger %1 has no group").arg(index + 1))
                << name;
        }
        EXPECT_EQ(view.problems.more, more) << name;
    }
}

// The two banners are independent, and either one is enough to show the section. The stop text is
// made of the time and the stop's reason, so the expected sentence also fixes the wording of
// AppController::twoWayOffText.
TEST(StatusRules, AStoppedWriteHasARedBannerOfItsOwnBesideTheLastSync) {
    const AppController::WriteStop stop{.at = newYearMorning, .reason = AppController::twoWayOffText};
    const QString stopText =
        QStringLiteral("Kovra to Tally stopped at 01 Jan 09:00: Two-way sync is off for this firm");
    const struct {
        const char* name;
        std::optional<AppController::WriteStop> stop;
        std::optional<SyncSummary> summary;
        bool shown;
        std::optional<QString> writeStop;
        bool lastSync;
    } cases[] = {
        {"no run yet", std::nullopt, std::nullopt, false, std::nullopt, false},
        {"a stopped write alone", stop, std::nullopt, true, stopText, false},
        {"a stopped write and a sync", stop, summaryOf(RunStatus::success, 0), true, stopText, true},
        {"a sync alone", std::nullopt, summaryOf(RunStatus::success, 0), true, std::nullopt, true},
    };
    // The bindings don't use the field names here: writeStop is the row's stop, the input, and
    // writeStopText is the row's writeStop, the expected text. Mixing them up would compare the
    // wrong things.
    for (const auto& [name, writeStop, summary, shown, writeStopText, lastSync] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.writeStop = writeStop;
            made.lastSummary = summary;
            // Set in every row, including those without a summary, which still expect no last-sync
            // banner. It is the summary that makes the banner appear; a time alone doesn't.
            made.lastSyncAt = newYearMorning;
        });
        const LastRunsView view = lastRunsView(facts);
        EXPECT_EQ(view.shown(), shown) << name;
        EXPECT_EQ(view.writeStop, writeStopText) << name;
        EXPECT_EQ(view.lastSync.has_value(), lastSync) << name;
        EXPECT_TRUE(view.problems.shown.isEmpty()) << name;
    }
}

// Log lines or a summary are each enough to show the buttons. The label depends only on the
// detailsShown argument, so even the hidden view carries "Show details".
TEST(StatusRules, TheReportButtonsShowOnceTheLogHasLinesOrARunHasEnded) {
    const struct {
        const char* name;
        bool logHasLines;
        bool summary;
        bool detailsShown;
        ReportButtonsView expected;
    } cases[] = {
        {"nothing yet", false, false, false, {.shown = false, .detailsText = QStringLiteral("Show details")}},
        {"log lines", true, false, false, {.shown = true, .detailsText = QStringLiteral("Show details")}},
        {"a run's summary",
         false,
         true,
         false,
         {.shown = true, .detailsText = QStringLiteral("Show details")}},
        {"details shown", true, true, true, {.shown = true, .detailsText = QStringLiteral("Hide details")}},
    };
    for (const auto& [name, logHasLines, summary, detailsShown, expected] : cases) {
        const StatusFacts facts = ownerFactsWith([&](StatusFacts& made) {
            made.logHasLines = logHasLines;
            if (summary) {
                made.lastSummary = summaryOf(RunStatus::success, 0);
            }
        });
        const ReportButtonsView view = reportButtonsView(facts, detailsShown);
        EXPECT_EQ(view.shown, expected.shown) << name;
        EXPECT_EQ(view.detailsText, expected.detailsText) << name;
        // Checks that syncView hands detailsShown through and builds its report from the same
        // rule. The views are compared whole, which is where the ReportButtonsView printer at the
        // top is used.
        EXPECT_EQ(syncView(facts, detailsShown).report, view) << name;
    }
}

} // namespace status_rules_test
