#pragma once

#include "app/app_controller.h"
#include "app/settings_store.h"
#include "kovra_sim/server.h"
#include "loopback_server.h"
#include "qt_printers.h"
#include "run_task.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace controller_testing {

// What the scripted Tally answers to the controller's listings, and how often it was asked.
struct ScriptedTally {
    TallyConnectionResult result{.ok = true, .message = {}, .activeCompany = {}, .companies = {}, .raw = {}};
    int listings = 0;
    // While set, a listing waits: whatever asked for it (a sync run, say) stays in progress.
    bool hold = false;
    int held = 0;

    void list(QList<TallyCompany> companies, std::optional<QString> active = std::nullopt) {
        result = TallyConnectionResult{.ok = true,
                                       .message = {},
                                       .activeCompany = std::move(active),
                                       .companies = std::move(companies),
                                       .raw = {}};
    }
    void fail(QString message) {
        result = TallyConnectionResult{
            .ok = false, .message = std::move(message), .activeCompany = {}, .companies = {}, .raw = {}};
    }
};

inline Task<TallyConnectionResult> answerListing(std::shared_ptr<ScriptedTally> tally, QString) {
    ++tally->listings;
    if (tally->hold) {
        ++tally->held;
        while (tally->hold) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
    }
    // QCoro moves from a non-const lvalue given to co_return, so the script's own result is copied first.
    TallyConnectionResult answer = tally->result;
    co_return answer;
}

inline TallyCompany company(const char* name, const char* guid) {
    return TallyCompany{.name = QString::fromUtf8(name),
                        .guid = QString::fromUtf8(guid),
                        .startingFrom = QDate(2026, 4, 1),
                        .booksFrom = QDate(2026, 4, 1),
                        .endingAt = std::nullopt};
}

// A listing that breaks off after a wait, as a line to Tally does.
inline Task<TallyConnectionResult> listingThatBreaks(QString) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw NetworkFailure(QStringLiteral("The line to Tally broke"));
}

// Calls the function at every change that the controller tells, whatever changed.
inline void onEveryChange(AppController& controller, const std::function<void()>& changed) {
    for (const auto signal :
         {&AppController::signedInChanged, &AppController::busyChanged, &AppController::syncingChanged}) {
        QObject::connect(&controller, signal, changed);
    }
    for (const auto signal :
         {&AppController::messageChanged, &AppController::companiesChanged, &AppController::branchesChanged,
          &AppController::twoWayChanged, &AppController::waitingChanged, &AppController::updateChanged,
          &AppController::preferencesChanged, &AppController::runProgressChanged,
          &AppController::runFinished}) {
        QObject::connect(&controller, signal, changed);
    }
    QObject::connect(&controller, &AppController::logAppended, changed);
}

// A seed with the demo firm and its users, plus a user whose sign-in reply names no firm and no role.
inline kovrasim::Json seedWithNamelessUser() {
    kovrasim::Json seed = kovrasim::demoSeed();
    seed["users"].push_back({{"userName", "nameless"},
                             {"password", "nameless"},
                             {"role", nullptr},
                             {"firm", "Kovra Demo Traders"},
                             {"signIn", "bare"}});
    return seed;
}

// The world of one controller test: a temporary settings store, kovra-sim on a loopback port, a scripted
// Tally, and the controller over them.
class ControllerTest : public testing::Test {
protected:
    QTemporaryDir folder;
    QString storePath = folder.filePath(QStringLiteral("settings.sqlite"));
    std::unique_ptr<SettingsStore> store = testing_support::runTask(SettingsStore::open(storePath));
    kovrasim::Server service{seedWithNamelessUser()};
    std::shared_ptr<ScriptedTally> tally = std::make_shared<ScriptedTally>();
    std::unique_ptr<AppController> controller;
    QString refusedTally = testing_support::refusedUrl();
    // Off: the controller lists companies through its own Tally client.
    bool scriptedTally = true;

    void SetUp() override {
        service.start(0);
        makeController();
    }

    void TearDown() override { settle(); }

    void makeController() {
        controller = std::make_unique<AppController>(*store);
        if (scriptedTally) {
            controller->setTallyProbe(
                [tally = tally](QString address) { return answerListing(tally, address); });
        }
        // No update area on this machine: the check fails fast and offers nothing.
        UpdateSource nowhere;
        nowhere.descriptorUrl = QUrl(QStringLiteral("https://127.0.0.1:1/latest.json"));
        nowhere.limit = std::chrono::milliseconds(500);
        controller->setUpdateSource(nowhere);
    }

    [[nodiscard]] QString serviceUrl() const { return QString::fromStdString(service.url()); }

    // Waits for the tasks that the controller started without waiting (the listing after sign-in, say).
    void settle() {
        testing_support::waitUntil([this] { return !controller || controller->tasksInFlight() == 0; },
                                   std::chrono::seconds(20));
        ASSERT_EQ(controller->tasksInFlight(), 0) << "the controller's tasks did not end";
    }

    void signIn(const char* user = "demo", const char* password = "demo") {
        testing_support::runTask(
            controller->signIn(serviceUrl(), QString::fromUtf8(user), QString::fromUtf8(password)));
        settle();
        ASSERT_TRUE(controller->signedIn()) << controller->message().value_or(QString()).toStdString();
    }

    [[nodiscard]] std::size_t requestsTo(const char* path) const { return service.requestsTo(path).size(); }

    [[nodiscard]] QStringList logTexts() const {
        QStringList texts;
        for (const QString& line : controller->log()) {
            texts.append(line.mid(10));
        }
        return texts;
    }
};

// The controller over a real tally-sim that serves the demo company, signed in with that company chosen.
class RealTallyTest : public ControllerTest {
protected:
    tallysim::Server realTally{tallysim::demoCompany()};
    QString guid;

    // Runs before tally-sim starts, so that a test can change what it serves.
    virtual void prepareTally() {}

    void SetUp() override {
        prepareTally();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(realTally.start(0));
        scriptedTally = false;
        ControllerTest::SetUp();
        controller->setTallyUrl(QString::fromStdString(realTally.url()));
        signIn();
        ASSERT_TRUE(controller->selected()) << controller->message().value_or(QString()).toStdString();
        guid = controller->selected()->guid;
    }
};

// Holds the settings file's write lock from a second connection, so that every write of the store fails
// the way it does when another program has the file locked.
class LockedStore {
public:
    explicit LockedStore(const QString& path)
        : name(QStringLiteral("lock-%1").arg(reinterpret_cast<quintptr>(this))) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        locked = database.open() && QSqlQuery(database).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~LockedStore() {
        {
            QSqlDatabase database = QSqlDatabase::database(name);
            QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
            database.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    LockedStore(const LockedStore&) = delete;
    LockedStore& operator=(const LockedStore&) = delete;

    [[nodiscard]] bool holds() const { return locked; }

private:
    QString name;
    bool locked = false;
};

} // namespace controller_testing
