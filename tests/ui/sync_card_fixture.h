#pragma once

#include "ui_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

namespace ui_testing {

// The SYNC section of a signed-in status screen, with the helpers its tests share.
class SyncCardTest : public UiTest {
protected:
    using UiTest::UiTest;

    // The status screen, also while a screen is pushed over it.
    [[nodiscard]] QWidget* statusScreen() const { return window->mainScreen(); }

    template <typename Widget = QWidget>
    [[nodiscard]] Widget* named(const char* name) const {
        return window->findChild<Widget*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QPushButton* button(const char* name) const { return named<QPushButton>(name); }
    [[nodiscard]] bool shown(const char* name) const {
        const QWidget* widget = named(name);
        return widget && widget->isVisible();
    }

    // The dialog open over the window, when it has that object name.
    [[nodiscard]] QDialog* dialogNamed(const char* name) const {
        auto* dialog = qobject_cast<QDialog*>(openDialog());
        return dialog && dialog->objectName() == QLatin1String(name) ? dialog : nullptr;
    }
    // The dialog once it is open and has the keyboard.
    QDialog* waitForDialog(const char* name) {
        waitFor([this, name] { return dialogNamed(name) != nullptr; }, name);
        QDialog* dialog = dialogNamed(name);
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog)) << name;
        return dialog;
    }
    [[nodiscard]] QStringList dialogLines(const QDialog* dialog) const {
        QStringList lines;
        for (const QLabel* label : visibleOf<QLabel>(dialog)) {
            if (label->property("role").toString() == QLatin1String("dialogText")) {
                lines.append(label->text());
            }
        }
        return lines;
    }
    // Every line of the dialog's text shows whole: each label is as high as its lines at its width.
    static void expectTextsWhole(QDialog* dialog) {
        QCoreApplication::processEvents();
        for (const QLabel* label : visibleOf<QLabel>(dialog)) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            EXPECT_TRUE(dialog->rect().contains(QRect(label->mapTo(dialog, QPoint(0, 0)), label->size())))
                << label->text().toStdString();
        }
    }
    [[nodiscard]] QStringList buttonTexts(const QWidget* root) const {
        QStringList texts;
        for (const QAbstractButton* each : visibleOf<QAbstractButton>(root)) {
            texts.append(each->text());
        }
        return texts;
    }

    // The short message at the bottom of the window; empty when none shows.
    [[nodiscard]] QString shortMessage() const {
        const auto* message = window->findChild<QLabel*>(QStringLiteral("shortMessage"));
        return message && message->isVisible() ? message->text() : QString();
    }

    // Picks an item of a drop-down as a user does: opens it and clicks the item.
    static void choose(QComboBox* box, int index) {
        ASSERT_NE(box, nullptr);
        box->showPopup();
        QAbstractItemView* list = box->view();
        const QRect item = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        QTest::qWait(20);
    }

    // Every request that tally-sim serves waits this long, so that a run lasts.
    void slowTally(std::chrono::milliseconds delay) {
        tallysim::Faults faults;
        faults.delayMs = int(delay.count());
        tally.simulator().setFaults(faults);
    }

    // A sync run started by the automatic timer, as a tick of it starts one.
    void runFromTheTimer() {
        auto* timer = const_cast<QTimer*>(controller->syncTimer());
        ASSERT_NE(timer, nullptr);
        const int period = timer->interval();
        timer->start(0);
        waitFor([this] { return controller->syncing(); }, "the timer's run");
        timer->start(period);
    }

    // One sync run through the button and its confirmation, waited for to its end.
    void syncThroughTheButton() {
        click(button("syncButton"));
        QDialog* confirm = waitForDialog("confirmSyncDialog");
        ASSERT_NE(confirm, nullptr);
        click(buttonLabelled(confirm, QStringLiteral("Tally to Kovra")));
        waitFor([this] { return controller->lastSummary().has_value(); }, "the run's summary", 60s);
        settle();
    }

    // Whether a line of the activity log, after its time, is exactly this text.
    [[nodiscard]] bool logHas(const QString& text) const {
        for (const QString& line : controller->log()) {
            if (line.mid(10) == text) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] std::size_t runsStarted() const {
        return service.requestsTo("/account/tally/run/start").size();
    }
};

} // namespace ui_testing
