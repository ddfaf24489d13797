#pragma once

#include <QString>

class QWidget;

// A bare box around one widget that names it for whoever looks the window over, for shared widgets
// (banners, overlines) whose own object name their style depends on.
[[nodiscard]] QWidget* namedHolder(const QString& name, QWidget* content, QWidget* parent);
