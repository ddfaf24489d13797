// Two Quillsets at once on one company, as two quillset-cli processes against both simulators: the second
// is refused while the first runs, nothing is written into Tally twice, and a run killed in its middle
// leaves nothing behind that holds the next one back. The first run is caught at a gate in front of
// tally-sim, at its first import, so that it holds the company for as long as the test needs.

#include "cli_process.h"
#include "run_task.h"
#include "tally_gate.h"

#include "app/app_controller.h"
#include "app/settings_store.h"
#include "kovra_sim/server.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using cli_testing::Outcome;
using cli_testing::outcomeOf;
using cli_testing::runCli;
using cli_testing::startCli;
using namespace std::chrono_literals;

const QString busyText = QStringLiteral("Another Quillset is already working on Kovra Demo Traders");

class CliTwoAtOnce : public testing::Test {
protected:
    tallysim::Server tally{tallysim::demoCompany()};
    kovrasim::Server service;
    QTemporaryDir folder;
    std::unique_ptr<testing_support::TallyGate> gate;

    void SetUp() override {
        ASSERT_TRUE(tally.start(0));
        service.start(0);
        gate = std::make_unique<testing_support::TallyGate>(tally.url());
    }

    // A command signed in as demo, with a settings file of its own, as another install of Quillset has.
    [[nodiscard]] QStringList command(QStringList words, const QString& tallyUrl,
                                      const char* settings) const {
        return words + QStringList{"--user",     "demo",
                                   "--tally",    tallyUrl,
                                   "--service",  QString::fromStdString(service.url()),
                                   "--settings", folder.filePath(QString::fromLatin1(settings))};
    }
    void startWriteBack(QProcess& process, const char* settings) {
        startCli(process, command({"write-back"}, gate->url(), settings), "demo\n");
    }

    // How many vouchers of the company in Tally carry each write-back tag.
    [[nodiscard]] std::map<std::string, int> taggedVouchers() {
        std::map<std::string, int> tags;
        tally.simulator().withCompany("Kovra Demo Traders", [&tags](tallysim::Company& books) {
            for (const tallysim::Voucher& voucher : books.vouchers) {
                const std::size_t start = voucher.narration.find("[KVR:");
                if (start != std::string::npos) {
                    ++tags[voucher.narration.substr(start, voucher.narration.find(']', start) + 1 - start)];
                }
            }
        });
        return tags;
    }

    // Every approved voucher written once: one tagged voucher for each voucher the write reported written.
    void expectEachWrittenOnce(const Outcome& write) {
        int written = 0;
        for (const cli_testing::Json& row : write.lines) {
            if (!row.is_object()) {
                continue;
            }
            const std::string kind = row.value("kind", std::string());
            written +=
                row.value("result", std::string()) == "written" && kind != "Client" && kind != "Vendor";
        }
        EXPECT_GT(written, 0) << write.output.toStdString();
        const std::map<std::string, int> tags = taggedVouchers();
        EXPECT_EQ(tags.size(), std::size_t(written)) << write.output.toStdString();
        for (const auto& [tag, count] : tags) {
            EXPECT_EQ(count, 1) << tag << " was written " << count << " times";
        }
    }

    static bool waitFor(const std::function<bool()>& condition) {
        return testing_support::waitUntil(condition, 60s);
    }
};

TEST_F(CliTwoAtOnce, TwoWriteBacksStartedTogetherWriteEveryEntryOnceAndTheSecondIsRefused) {
    QProcess first;
    QProcess second;
    startWriteBack(first, "first.sqlite");
    startWriteBack(second, "second.sqlite");
    // Whichever takes the company first stops at its first import; the other one meanwhile is refused.
    ASSERT_TRUE(waitFor([&] { return gate->arrived() > 0; }));
    ASSERT_TRUE(waitFor(
        [&] { return first.state() == QProcess::NotRunning || second.state() == QProcess::NotRunning; }));
    QProcess& refused = first.state() == QProcess::NotRunning ? first : second;
    QProcess& writer = &refused == &first ? second : first;
    const Outcome told = outcomeOf(refused);
    EXPECT_EQ(told.status, 1) << told.output.toStdString();
    EXPECT_TRUE(told.errors.contains(busyText)) << told.errors.toStdString();
    EXPECT_TRUE(told.output.contains(QStringLiteral("  Get from Kovra stopped: ") + busyText))
        << "the refusal is in the log too";
    EXPECT_EQ(writer.state(), QProcess::Running) << "the first ended before the second was refused";

    gate->open();
    const Outcome wrote = outcomeOf(writer);
    EXPECT_NE(wrote.status, 1) << wrote.errors.toStdString();
    expectEachWrittenOnce(wrote);
}

TEST_F(CliTwoAtOnce, WhileAWriteBackRunsEveryRunThatChangesTheCompanyIsRefusedAndAKilledOneHoldsNothing) {
    QProcess killed;
    startWriteBack(killed, "killed.sqlite");
    ASSERT_TRUE(waitFor([&] { return gate->arrived() > 0; }));

    struct Case {
        QStringList words;
        int status;
        QString errors;
    };
    const QString tallyUrl = QString::fromStdString(tally.url());
    const Case cases[] = {
        {{"sync"}, 1, busyText},
        {{"write-back"}, 1, QStringLiteral("Get from Kovra stopped: ") + busyText},
        {{"link-old", "--apply"}, 1, QStringLiteral("Linking old entries: ") + busyText},
        // Counting the old entries changes nothing: it is not held back.
        {{"link-old"}, 0, QString()},
    };
    for (const Case& each : cases) {
        const Outcome outcome = runCli(command(each.words, tallyUrl, "other.sqlite"), "demo\n");
        const std::string name = each.words.join(' ').toStdString();
        EXPECT_EQ(outcome.status, each.status) << name << ": " << outcome.errors.toStdString();
        EXPECT_TRUE(each.errors.isEmpty() ? outcome.errors.isEmpty() : outcome.errors.contains(each.errors))
            << name << ": " << outcome.errors.toStdString();
    }
    ASSERT_EQ(killed.state(), QProcess::Running) << "the holder was taken over";

    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit);
    // What the killed process left at the gate never reaches Tally.
    gate->shut();
    EXPECT_TRUE(taggedVouchers().empty());

    const Outcome next = runCli(command({"write-back"}, tallyUrl, "next.sqlite"), "demo\n");
    EXPECT_NE(next.status, 1) << next.errors.toStdString();
    EXPECT_FALSE(next.errors.contains(QStringLiteral("Another Quillset"))) << next.errors.toStdString();
    expectEachWrittenOnce(next);
}

// The window's automatic sync and the command line on one company: while quillset-cli works on it every
// tick of the window's timer is refused before anything reaches Tally, the next tick after it syncs, and
// while the timer's run goes on the command line is refused.
TEST_F(CliTwoAtOnce, ATimerRunOfTheWindowNeverOverlapsACommandLineRunOfTheSameCompany) {
    std::unique_ptr<SettingsStore> store =
        testing_support::runTask(SettingsStore::open(folder.filePath(QStringLiteral("window.sqlite"))));
    AppController controller(*store);
    controller.setUpdateSource(std::nullopt);
    controller.setTimerPeriods(
        {.minute = 20ms, .poll = std::chrono::hours(1), .update = std::chrono::hours(24)});
    controller.setTallyUrl(QString::fromStdString(tally.url()));
    controller.setInterval(2);
    // The command line takes the company first, and holds it at its first import into Tally.
    QProcess writer;
    startWriteBack(writer, "cli.sqlite");
    ASSERT_TRUE(waitFor([&] { return gate->arrived() > 0; }));
    int refusedTicks = 0;
    qint64 seen = 0;
    const QMetaObject::Connection listener = QObject::connect(&controller, &AppController::runFinished, [&] {
        const std::optional<background::RunEnd>& end = controller.lastRunEnd();
        if (end && end->serial != seen) {
            seen = end->serial;
            refusedTicks += end->outcome == background::RunOutcome::refused &&
                            end->origin == background::RunOrigin::timer;
        }
    });
    testing_support::runTask(controller.signIn(QString::fromStdString(service.url()), QStringLiteral("demo"),
                                               QStringLiteral("demo")));
    ASSERT_NE(controller.syncTimer(), nullptr);
    // The companies listed after the sign-in; a refused tick ends before its first wait.
    ASSERT_TRUE(waitFor([&] { return controller.tasksInFlight() == 0 && controller.selected(); }));
    const std::size_t tallyRequests = tally.simulator().requests().size();
    ASSERT_TRUE(waitFor([&] { return refusedTicks >= 3; }));
    EXPECT_FALSE(controller.lastSummary()) << "no timer run got past the lock";
    EXPECT_EQ(tally.simulator().requests().size(), tallyRequests) << "nothing of the window reached Tally";
    EXPECT_TRUE(controller.log().join(u'\n').contains(QStringLiteral("Sync skipped: ") + busyText));
    EXPECT_EQ(writer.state(), QProcess::Running);

    gate->open();
    const Outcome wrote = outcomeOf(writer);
    EXPECT_NE(wrote.status, 1) << wrote.errors.toStdString();
    ASSERT_TRUE(waitFor([&] { return controller.lastSummary().has_value(); })) << "the next tick syncs";
    EXPECT_EQ(controller.lastSummary()->status, RunStatus::success)
        << controller.lastSummary()->text().toStdString();
    ASSERT_TRUE(waitFor([&] { return !controller.syncing(); }));

    // A run of the timer held in its first request to Tally; meanwhile the command line is refused.
    tallysim::Faults slow;
    slow.delayMs = 10000;
    slow.times = 1;
    tally.simulator().setFaults(slow);
    const std::optional<QDateTime> before = controller.lastSyncAt();
    ASSERT_TRUE(waitFor([&] { return controller.syncing(); }));
    const Outcome refused =
        runCli(command({"sync"}, QString::fromStdString(tally.url()), "cli.sqlite"), "demo\n");
    EXPECT_EQ(refused.status, 1) << refused.output.toStdString();
    EXPECT_TRUE(refused.errors.contains(busyText)) << refused.errors.toStdString();
    EXPECT_TRUE(controller.syncing()) << "the timer's run was still going when the command line was refused";
    ASSERT_TRUE(waitFor([&] { return controller.lastSyncAt() != before; }));
    QObject::disconnect(listener);
    controller.signOut();
    ASSERT_TRUE(waitFor([&] { return controller.tasksInFlight() == 0; }));
}

} // namespace
