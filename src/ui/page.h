#pragma once

#include <QScrollArea>

class QVBoxLayout;

// A column at most maxWidth wide, centred in the widget, with the page's margins around it, at the top or
// in the middle: the page below, and a strip that stays above it, line up on it.
enum class ColumnPlacement { top, centre };
[[nodiscard]] QVBoxLayout* centredColumn(QWidget* widget, int maxWidth, ColumnPlacement placement,
                                         int vertical);

// The scrolling page under a screen's title bar: a centred column on the page background. Sections are
// added to column() from top to bottom. The page itself takes no focus: Tab goes from control to control.
class Page : public QScrollArea {
    Q_OBJECT
public:
    using Placement = ColumnPlacement;

    explicit Page(int maxWidth, Placement placement = Placement::top, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* column() const { return rows; }

private:
    QVBoxLayout* rows = nullptr;
};
