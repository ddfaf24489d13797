#pragma once

#include "ui/plain_label.h"

#include <QString>

// A small heading over a section: 11-pixel bold secondary grey with a little letter spacing.
class Overline : public PlainLabel {
    Q_OBJECT
public:
    explicit Overline(const QString& text, QWidget* parent = nullptr);
};
