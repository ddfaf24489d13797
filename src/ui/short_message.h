#pragma once

#include <QString>

#include <chrono>

class QWidget;

// A short message at the bottom of the window that goes away by itself; a newer one replaces the one
// showing. The message is a child of the widget's window, so it goes with the window.
namespace short_message {

inline constexpr std::chrono::milliseconds defaultDuration{std::chrono::seconds(4)};

void show(QWidget* anywhereInWindow, const QString& text,
          std::chrono::milliseconds duration = defaultDuration);

} // namespace short_message
