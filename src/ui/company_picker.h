#pragma once

#include "tally/tally_models.h"

#include <QList>
#include <QWidget>

#include <optional>

class AppController;
class CompanyCard;
class QVBoxLayout;
class StatusBanner;

namespace status_rules {
struct CompanyPickerView;
} // namespace status_rules

// The company picker under TALLY CONNECTION: one card per listed company that belongs to the signed-in
// firm, in Tally's order, the chosen one marked; companies of other firms are left out, and when none
// belongs to the firm an amber banner says so. Redraws come many times a second during a run, so the cards
// are made again only when the listing changed; a new choice only moves the mark.
class CompanyPicker : public QWidget {
    Q_OBJECT
public:
    explicit CompanyPicker(AppController& controller, QWidget* parent = nullptr);

    void draw(const status_rules::CompanyPickerView& view);

private:
    // What the cards and the banner were made from.
    struct Drawn {
        QList<TallyCompany> cards;
        std::optional<QString> active;
        std::optional<QString> noMatch;
        bool operator==(const Drawn&) const = default;
    };

    void rebuild(const QList<TallyCompany>& firmCompanies, const std::optional<QString>& active);
    void choose(const QString& guid);
    // The arrow keys on a card: the keyboard and the choice move to the card that many places on.
    void step(CompanyCard* from, int step);

    AppController& controller;
    StatusBanner* noMatch = nullptr;
    QVBoxLayout* cardRows = nullptr;
    QList<CompanyCard*> cards;
    std::optional<Drawn> drawn;
};
