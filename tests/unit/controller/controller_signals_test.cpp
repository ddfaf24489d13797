// What the controller tells its watchers: each change by the signal of what changed, and nothing else, so
// that a screen redraws only for what it shows; a line of the log is told as a line, not as a change of
// the run or of anything else.

#include "controller_fixture.h"

#include <QSet>

#include <functional>

using controller_testing::company;
using controller_testing::ControllerTest;
using controller_testing::RealTallyTest;
using testing_support::runTask;

namespace {

// The names of the signals the controller sent, each as often as it was sent.
class SignalsHeard {
public:
    explicit SignalsHeard(AppController& controller) {
        hear(controller, &AppController::signedInChanged, "signedInChanged");
        hear(controller, &AppController::busyChanged, "busyChanged");
        hear(controller, &AppController::syncingChanged, "syncingChanged");
        hear(controller, &AppController::messageChanged, "messageChanged");
        hear(controller, &AppController::companiesChanged, "companiesChanged");
        hear(controller, &AppController::branchesChanged, "branchesChanged");
        hear(controller, &AppController::twoWayChanged, "twoWayChanged");
        hear(controller, &AppController::waitingChanged, "waitingChanged");
        hear(controller, &AppController::updateChanged, "updateChanged");
        hear(controller, &AppController::preferencesChanged, "preferencesChanged");
        hear(controller, &AppController::logAppended, "logAppended");
        hear(controller, &AppController::runProgressChanged, "runProgressChanged");
        hear(controller, &AppController::runFinished, "runFinished");
    }
    ~SignalsHeard() {
        for (const QMetaObject::Connection& connection : std::as_const(connections)) {
            QObject::disconnect(connection);
        }
    }
    SignalsHeard(const SignalsHeard&) = delete;
    SignalsHeard& operator=(const SignalsHeard&) = delete;

    [[nodiscard]] QSet<QString> distinct() const { return QSet<QString>(names.begin(), names.end()); }
    [[nodiscard]] qsizetype count(const char* name) const { return names.count(QString::fromLatin1(name)); }
    void clear() { names.clear(); }

private:
    template <typename Signal>
    void hear(AppController& controller, Signal signal, const char* name) {
        connections.append(
            QObject::connect(&controller, signal, [this, name] { names.append(QString::fromLatin1(name)); }));
    }

    QStringList names;
    QList<QMetaObject::Connection> connections;
};

class ControllerSignals : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        tally->list({company("Kovra Demo Traders", "g-d")});
        signIn();
    }
};

TEST_F(ControllerSignals, EachChangeIsToldByTheSignalOfWhatChangedAndByNoOther) {
    struct Row {
        const char* name;
        std::function<void()> change;
        QSet<QString> told;
    };
    const Row rows[] = {
        {"a line of the log", [this] { controller->addLog(QStringLiteral("a line")); }, {"logAppended"}},
        {"the interval", [this] { controller->setInterval(5); }, {"preferencesChanged"}},
        {"the notifications", [this] { controller->setNotificationsOn(false); }, {"preferencesChanged"}},
        {"a company's branch",
         [this] { controller->setBranch(QStringLiteral("g-d"), QStringLiteral("1")); },
         {"branchesChanged"}},
        {"the company chosen",
         [this] { runTask(controller->select(QStringLiteral("g-d"))); },
         {"companiesChanged"}},
        {"a listing",
         [this] { runTask(controller->loadCompanies()); },
         {"busyChanged", "companiesChanged", "logAppended"}},
        {"a listing that fails",
         [this] {
             tally->fail(QStringLiteral("Tally did not reply within 15 seconds."));
             runTask(controller->loadCompanies());
         },
         {"busyChanged", "messageChanged"}},
        {"a listing that mends the message",
         [this] {
             tally->list({company("Kovra Demo Traders", "g-d")});
             runTask(controller->loadCompanies());
         },
         {"busyChanged", "messageChanged", "companiesChanged", "logAppended"}},
        {"the offer put off", [this] { controller->putOffUpdate(); }, {"updateChanged"}},
        {"two-way sync switched off",
         [this] { ASSERT_FALSE(runTask(controller->setTwoWay(false))); },
         {"logAppended", "twoWayChanged"}},
        {"the two-way state read again unchanged", [this] { runTask(controller->readTwoWay()); }, {}},
        {"a run skipped",
         [this] {
             tally->list({});
             runTask(controller->syncNow());
         },
         {"syncingChanged", "companiesChanged", "messageChanged", "logAppended", "runFinished"}},
        {"a sign-out", [this] { controller->signOut(); }, {"signedInChanged", "twoWayChanged"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SignalsHeard heard(*controller);
        row.change();
        settle();
        EXPECT_EQ(heard.distinct(), row.told)
            << QStringList(heard.distinct().values()).join(u' ').toStdString();
    }
}

TEST_F(ControllerSignals, ALineOfTheLogCarriesItsTextAndTellsNothingElse) {
    QStringList lines;
    QObject::connect(controller.get(), &AppController::logAppended,
                     [&lines](const QString& line) { lines.append(line); });
    const SignalsHeard heard(*controller);
    controller->addLog(QStringLiteral("Tally: 1 company(ies) found"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first(), controller->log().last());
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("  Tally: 1 company(ies) found")));
    EXPECT_EQ(heard.count("runProgressChanged"), 0);
    EXPECT_EQ(heard.distinct(), QSet<QString>{QStringLiteral("logAppended")});
}

using ControllerRunSignals = RealTallyTest;

TEST_F(ControllerRunSignals, ARunTellsItsFlagItsProgressAndItsEndOnceWhileItsLinesAreToldAsLines) {
    QList<bool> syncing;
    QObject::connect(controller.get(), &AppController::syncingChanged,
                     [&syncing](bool on) { syncing.append(on); });
    int progressWithoutRun = 0;
    QObject::connect(controller.get(), &AppController::runProgressChanged,
                     [&] { progressWithoutRun += controller->runProgress() ? 0 : 1; });
    const qint64 linesBefore = controller->logLinesAdded();
    const SignalsHeard heard(*controller);
    runTask(controller->syncNow(), std::chrono::minutes(2));
    settle();
    ASSERT_TRUE(controller->lastSummary());
    EXPECT_EQ(syncing, (QList<bool>{true, false}));
    EXPECT_EQ(heard.count("runFinished"), 1);
    EXPECT_GE(heard.count("runProgressChanged"), 1);
    EXPECT_EQ(progressWithoutRun, 1) << "the end of the progress is told once, when the run ends";
    EXPECT_EQ(heard.count("logAppended"), controller->logLinesAdded() - linesBefore);
    EXPECT_EQ(heard.count("signedInChanged"), 0);
}

} // namespace
