/*
 * Keeps one line of progress on standard error; shown holds the text now on the terminal and is
 * empty when there is none.
 */
#include "progress_line.h"

#include <iostream>

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* eraseLine = "\r\x1b[K";

} // namespace

// A line left standing would run into whatever is printed next.
ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::clear() {
    if (!shown.isEmpty()) {
        std::cerr << eraseLine << std::flush;
        shown.clear();
    }
}

void ProgressLine::redraw() {
    const std::optional<RunProgress>& progress = controller.runProgress();
    const QString line = progress ? progressText(*progress) : QString();
    // Rewriting an unchanged text would only make it flicker.
    if (line == shown) {
        return;
    }
    clear();
    if (!line.isEmpty()) {
        std::cerr << line.toStdString() << std::flush;
        shown = line;
    }
}
