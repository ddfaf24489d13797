#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QPushButton;

// The white bar across the top of a pushed screen: a back button, the screen's title, and the screen's own
// buttons at the right end.
class TitleBar : public QFrame {
    Q_OBJECT
public:
    explicit TitleBar(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* backButton() const { return back; }
    // Puts the button at the right end, after the ones added before.
    void addTrailing(QWidget* widget);

private:
    QHBoxLayout* row = nullptr;
    QPushButton* back = nullptr;
};
