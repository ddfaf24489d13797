#pragma once

#include <QFrame>

class PlainLabel;

// The strip above the status screen's page: the product and its version, who is signed in for which firm,
// and "Sign out", which is always there so that a user can leave whatever the agent is doing. It shows the
// account it is given and asks its owner to sign out.
class StatusTitleBar : public QFrame {
    Q_OBJECT
public:
    explicit StatusTitleBar(QWidget* parent = nullptr);

    // "<firm> (<user>)", or the user alone.
    void draw(const QString& accountText);

Q_SIGNALS:
    void signOutPressed();

private:
    PlainLabel* account = nullptr;
};
