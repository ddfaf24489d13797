#pragma once

#include "ui_fixture.h"

#include "tally_sim/company_model.h"
#include "ui/company_card.h"
#include "ui/sync_card.h"

#include <QImage>
#include <QMetaObject>

#include <string>

namespace status_testing {

using namespace ui_testing;

// A company that Tally has open beside the demo company: its books hold only Tally's own groups, which is
// all that a listing or a short run needs.
inline tallysim::Company openCompany(const std::string& name, const std::string& guid, int startYear) {
    tallysim::Company company;
    company.name = name;
    company.guid = guid;
    company.startingFrom = tallysim::Date{startYear, 4, 1};
    company.booksFrom = company.startingFrom;
    company.voucherTypes = tallysim::tallyVoucherTypes();
    tallysim::addTallyGroups(company);
    company.reindex();
    return company;
}

// The status screen's parts, found as the screenshot tool finds them: by object name.
class StatusScreenTest : public UiTest {
protected:
    template <typename Widget = QWidget>
    [[nodiscard]] Widget* part(const char* name) const {
        return screen()->findChild<Widget*>(QString::fromLatin1(name));
    }
    [[nodiscard]] QList<CompanyCard*> cards() const { return visibleOf<CompanyCard>(screen()); }
    [[nodiscard]] static QString cardName(const CompanyCard* card) {
        return card->findChild<QLabel*>(QStringLiteral("companyName"))->text();
    }
    [[nodiscard]] QStringList cardNames() const {
        QStringList names;
        for (const CompanyCard* card : cards()) {
            names.append(cardName(card));
        }
        return names;
    }
    [[nodiscard]] CompanyCard* cardOf(const QString& name) const {
        for (CompanyCard* card : cards()) {
            if (cardName(card) == name) {
                return card;
            }
        }
        return nullptr;
    }
    // What the window draws at a point of the widget.
    [[nodiscard]] static QRgb drawnAt(QWidget* widget, QPoint point) {
        return widget->grab().toImage().pixel(point);
    }
    // The inside and the top edge of a card, as drawn.
    [[nodiscard]] static QRgb fillOf(QWidget* card) {
        return drawnAt(card, QPoint(card->width() - 6, card->height() / 2));
    }
    [[nodiscard]] static QRgb edgeOf(QWidget* card) { return drawnAt(card, QPoint(card->width() / 2, 0)); }
    // What "Show details" does: the sync section asks the screen to flip its details.
    void toggleDetails() const {
        ASSERT_TRUE(QMetaObject::invokeMethod(part<SyncCard>("syncCard"), "detailsToggled"));
    }
    // Holds a sync run of the selected company in its first request to Tally.
    void startHeldRun(int holdMs) {
        tallysim::Faults slow;
        slow.delayMs = holdMs;
        slow.times = 1;
        tally.simulator().setFaults(slow);
        startDetached(controller->syncNow(), QStringLiteral("held run"));
        ASSERT_TRUE(controller->syncing());
    }
};

} // namespace status_testing
