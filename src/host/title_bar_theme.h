#pragma once

#include <optional>

// The title bar follows the user's choice of app mode: dark exactly when AppsUseLightTheme is 0. A value
// that could not be read changes nothing, so the window keeps the title bar it has.
[[nodiscard]] std::optional<bool> darkTitleBar(std::optional<unsigned long> appsUseLightTheme);

// The current user's AppsUseLightTheme, under Software\Microsoft\Windows\CurrentVersion\Themes\Personalize;
// absent when it is missing or not a DWORD.
[[nodiscard]] std::optional<unsigned long> readAppsUseLightTheme();

// Reads the value and, when it could be read, switches the window's immersive dark mode attribute to
// match. The window is a HWND, passed as a pointer so that callers need not include windows.h. Answers
// the attribute set, or absent when nothing changed.
std::optional<bool> applyTitleBarTheme(void* window);
