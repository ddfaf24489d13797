#pragma once

#include "ui/plain_label.h"

#include <QColor>
#include <QString>

// A full-width box with a text in a colour that says what kind of news it is: filled with the colour at
// 10 % opacity, the text in the colour mixed a quarter of the way towards black. Its text can be selected
// and copied, so that a user can paste a failure into a message.
class StatusBanner : public PlainLabel {
    Q_OBJECT
public:
    StatusBanner(const QString& text, QRgb colour, QWidget* parent = nullptr);

    void setBanner(const QString& text, QRgb colour);
    [[nodiscard]] QRgb colour() const { return bannerColour; }

private:
    QRgb bannerColour = 0;
};
