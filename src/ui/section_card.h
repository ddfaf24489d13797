#pragma once

#include <QString>

class Card;
class QWidget;

// Puts a titled card that fills the section widget into it. The section carries its own object name (so
// that tests and the screenshot tool find "updateCard" or "logCard"), while the card inside keeps the
// theme's card look, which the theme gives by the name "card".
[[nodiscard]] Card* fillWithCard(QWidget* section, const QString& title);
