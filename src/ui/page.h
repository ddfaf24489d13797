#pragma once

#include <QScrollArea>

class QVBoxLayout;

// The scrolling page under a screen's title bar: a column at most maxWidth wide, centred, on the page
// background, at the top or in the middle of the page. Sections are added to column() from top to bottom.
class Page : public QScrollArea {
    Q_OBJECT
public:
    enum class Placement { top, centre };

    explicit Page(int maxWidth, Placement placement = Placement::top, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* column() const { return rows; }

private:
    QVBoxLayout* rows = nullptr;
};
