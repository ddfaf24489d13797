#pragma once

#include <QWidget>

class AppController;
class QLineEdit;
class QPushButton;
class StatusBanner;

namespace status_rules {
struct TallyConnectionView;
} // namespace status_rules

// The TALLY CONNECTION section: the address of Tally's HTTP server, "Load companies", and the controller's
// message in red. The address field belongs to the user: it starts from the controller's address and is
// never written over by a redraw; every edit goes straight to the controller.
class TallyCard : public QWidget {
    Q_OBJECT
public:
    explicit TallyCard(AppController& controller, QWidget* parent = nullptr);

    void draw(const status_rules::TallyConnectionView& view);
    void focusAddress();

private:
    AppController& controller;
    QLineEdit* address = nullptr;
    QPushButton* loadCompanies = nullptr;
    StatusBanner* banner = nullptr;
};
