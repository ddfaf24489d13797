#pragma once

#include "app/app_controller.h"

#include <QString>

// The run's progress on standard error, one line redrawn in place on a terminal as the controller tells
// that it moved; the log lines printed meanwhile go above it.
class ProgressLine {
public:
    explicit ProgressLine(const AppController& controller)
        : controller(controller) {}
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Takes the line away before other output is printed.
    void clear();
    // Draws the run's progress when it changed.
    void redraw();

private:
    const AppController& controller;
    QString shown;
};
