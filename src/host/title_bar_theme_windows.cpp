/*
 * Reads the app mode from the registry, lets darkTitleBar decide, and passes the answer to the
 * desktop window manager. An unreadable value ends the path before the window is touched.
 */
#include "title_bar_theme.h"

#include <windows.h>

#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers do not name.
constexpr DWORD immersiveDarkMode = 20;

} // namespace

std::optional<unsigned long> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The flag makes a value of another type fail instead of filling the DWORD with foreign bytes.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::optional<bool> applyTitleBarTheme(void* window) {
    const std::optional<bool> dark = darkTitleBar(readAppsUseLightTheme());
    if (!dark) {
        return std::nullopt;
    }
    // The attribute is read as a four-byte BOOL, so a C++ bool would have the wrong size.
    const BOOL attribute = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(window), immersiveDarkMode, &attribute, sizeof(attribute));
    return dark;
}
