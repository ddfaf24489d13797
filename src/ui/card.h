#pragma once

#include <QFrame>
#include <QString>

class QVBoxLayout;

// A section of a screen: a flat white card with rounded corners and a thin border, its title (when it has
// one) as an overline on its first line. Sections add their rows to body().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(const QString& title = {}, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* body() const { return rows; }

private:
    QVBoxLayout* rows = nullptr;
};
