/*
 * Turns the registry number into a choice: 0 is dark, 1 light.
 */
#include "title_bar_theme.h"

std::optional<bool> darkTitleBar(std::optional<unsigned long> appsUseLightTheme) {
    if (!appsUseLightTheme) {
        return std::nullopt;
    }
    return *appsUseLightTheme == 0;
}
