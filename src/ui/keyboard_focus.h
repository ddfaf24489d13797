#pragma once

class QWidget;

// Where the keyboard goes when a screen opens, or when the control it was on goes away.
namespace keyboard_focus {

// The first control under the root that Tab would reach, shown and enabled; null when there is none.
[[nodiscard]] QWidget* firstTabStop(QWidget* root);
// Focus on that control; true when there was one.
bool focusFirst(QWidget* root);
// Enables or disables the control. A control that a run disables while the keyboard is on it hands the
// keyboard to the holder, which takes no part in Tab, rather than to the next control (a drop-down, say,
// where a stray arrow key would change a setting); the screen gives it back once the control is enabled.
void setEnabledHolding(QWidget* control, bool enabled, QWidget* holder);

} // namespace keyboard_focus
