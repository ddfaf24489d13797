#pragma once

#include <QWidget>

class AppController;
class QLineEdit;
class QPushButton;
class QToolButton;
class StatusBanner;

// What the window shows while no one is signed in: the user name, the password and, under the collapsed
// "Server" row, the service address, carried as typed to the controller's signIn. The fields keep what
// the user typed across redraws; a fresh screen starts from the controller's user name and address.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    explicit SignInScreen(AppController& controller, QWidget* parent = nullptr);

    // Redraws the banner and the button from the controller; the controller's changes of the message and
    // of busy call it.
    void refresh();

private:
    void signIn();

    AppController& controller;
    QLineEdit* username = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* apiAddress = nullptr;
    QToolButton* serverToggle = nullptr;
    QWidget* serverRow = nullptr;
    StatusBanner* banner = nullptr;
    QPushButton* signInButton = nullptr;
};
