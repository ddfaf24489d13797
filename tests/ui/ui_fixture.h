#pragma once

#include "app/app_controller.h"
#include "app/settings_store.h"
#include "kovra_sim/server.h"
#include "loopback_server.h"
#include "qt_printers.h"
#include "run_task.h"
#include "tally_sim/company_generator.h"
#include "tally_sim/server.h"
#include "ui/quillset_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace ui_testing {

// The service's list of staged entries, which several screens read.
inline const std::string stageListPath = "/account/tally/stage/list";

using namespace std::chrono_literals;

// The visible widgets of a type under the root, in creation order.
template <typename Widget>
QList<Widget*> visibleOf(const QWidget* root) {
    QList<Widget*> shown;
    for (Widget* widget : root->findChildren<Widget*>()) {
        if (widget->isVisibleTo(root->window()) && widget->isVisible()) {
            shown.append(widget);
        }
    }
    return shown;
}

// The one visible button under the root whose text is exactly the given one; null when there is none.
inline QAbstractButton* buttonLabelled(const QWidget* root, const QString& text) {
    for (QAbstractButton* button : visibleOf<QAbstractButton>(root)) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Every visible label's text under the root, in creation order.
inline QStringList labelTexts(const QWidget* root) {
    QStringList texts;
    for (const QLabel* label : visibleOf<QLabel>(root)) {
        texts.append(label->text());
    }
    return texts;
}

// Whether some visible label under the root shows exactly this text.
inline bool showsText(const QWidget* root, const QString& text) {
    return labelTexts(root).contains(text);
}

// The dialog that is open over the window, if any.
inline QWidget* openDialog() {
    return QApplication::activeModalWidget();
}

// Replaces the field's text as a user would: select all, type.
inline void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

inline void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Groups whose parent Tally does not have, added to the company's books: a run cannot tell their nature and
// reports one problem for each.
inline void addOrphanGroups(tallysim::Server& tally, const std::string& company, int count) {
    tally.simulator().withCompany(company, [count](tallysim::Company& books) {
        for (int index = 0; index < count; ++index) {
            tallysim::Group orphan;
            orphan.name = "Orphan group " + std::to_string(index + 1);
            orphan.parent = "Missing parent " + std::to_string(index + 1);
            orphan.guid = "orphan-guid-" + std::to_string(index + 1);
            orphan.alterId = 90000 + index;
            orphan.masterId = 90000 + index;
            books.groups.push_back(orphan);
        }
    });
}

// The world of one screen test: tally-sim serving the demo company, kovra-sim with the demo firm, a
// temporary settings store holding both addresses, the controller over them and the real window, shown
// on the offscreen platform. Nothing touches the user's settings.
class UiTest : public testing::Test {
protected:
    // The service starts from the demo seed, or from the one a test gives.
    explicit UiTest(const Json& seed = kovrasim::demoSeed())
        : service(seed) {}

    QTemporaryDir folder;
    std::unique_ptr<SettingsStore> store =
        testing_support::runTask(SettingsStore::open(folder.filePath(QStringLiteral("settings.sqlite"))));
    kovrasim::Server service;
    tallysim::Server tally{tallysim::demoCompany()};
    std::unique_ptr<AppController> controller;
    std::unique_ptr<QuillsetApp> window;
    // The exit codes the program was ended with, for "Update now".
    QList<int> programEnds;

    // Runs before the simulators start and the controller is built, for tests that change either.
    virtual void prepare() {}

    void SetUp() override {
        prepare();
        if (HasFatalFailure()) {
            return;
        }
        service.start(0);
        ASSERT_TRUE(tally.start(0));
        store->setText(QStringLiteral("apiUrl"), serviceUrl());
        store->setText(QStringLiteral("tallyUrl"), tallyUrl());
        makeWindow();
    }

    void TearDown() override {
        window.reset();
        if (controller) {
            // A screen starts its flows through the controller without waiting; they end before the world
            // does.
            testing_support::waitUntil(
                [this] {
                    // An installation that ended the program keeps busy set on purpose.
                    const bool busyOver = !controller->busy() || !programEnds.isEmpty();
                    return controller->tasksInFlight() == 0 && busyOver && !controller->syncing();
                },
                20s);
        }
    }

    void makeWindow() {
        window.reset();
        controller = std::make_unique<AppController>(*store);
        // No update area on this machine: the check fails fast and offers nothing.
        UpdateSource nowhere;
        nowhere.descriptorUrl = QUrl(QStringLiteral("https://127.0.0.1:1/latest.json"));
        nowhere.limit = 500ms;
        controller->setUpdateSource(nowhere);
        controller->setProgramEnd([this](int code) { programEnds.append(code); });
        window = std::make_unique<QuillsetApp>(*controller);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The offscreen screen is 800 by 600, and the window fitted itself to it as it opened; the tests
        // give it the size it has on a common screen, as a user who widens it does.
        window->setWindowState(Qt::WindowNoState);
        window->resize(QuillsetApp::defaultWidth, QuillsetApp::defaultHeight);
        // The keyboard follows the active window, as on a desktop.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    [[nodiscard]] QString serviceUrl() const { return QString::fromStdString(service.url()); }
    [[nodiscard]] QString tallyUrl() const { return QString::fromStdString(tally.url()); }

    [[nodiscard]] QWidget* screen() const { return window->currentScreen(); }

    // Waits until the condition holds, running the event loop; fails the test when it does not within
    // the limit.
    static void waitFor(const std::function<bool()>& condition, const char* what,
                        std::chrono::milliseconds limit = 20s) {
        ASSERT_TRUE(testing_support::waitUntil(condition, limit)) << "waited in vain for " << what;
    }

    // Waits until no task of the controller runs and no run or short operation goes on.
    void settle() {
        waitFor(
            [this] {
                return controller->tasksInFlight() == 0 && !controller->busy() && !controller->syncing();
            },
            "the controller to settle");
    }

    // Signs in through the sign-in screen as a user would, and waits for the status screen with the
    // companies listed.
    void signInAs(const QString& user = QStringLiteral("demo"),
                  const QString& password = QStringLiteral("demo")) {
        QWidget* signIn = screen();
        ASSERT_EQ(signIn->objectName(), QStringLiteral("signInScreen"));
        typeInto(signIn->findChild<QLineEdit*>(QStringLiteral("usernameField")), user);
        typeInto(signIn->findChild<QLineEdit*>(QStringLiteral("passwordField")), password);
        click(buttonLabelled(signIn, QStringLiteral("Sign in")));
        waitFor([this] { return controller->signedIn(); }, "the sign-in");
        settle();
        ASSERT_EQ(screen()->objectName(), QStringLiteral("statusScreen"));
    }
};

} // namespace ui_testing
