#pragma once

class QMainWindow;

// Where the main window opens and how large, in logical pixels; Qt scales them by the monitor's DPI and
// follows the rectangle Windows suggests when the DPI changes.
inline constexpr int hostWindowX = 10;
inline constexpr int hostWindowY = 10;
inline constexpr int hostWindowWidth = 1280;
inline constexpr int hostWindowHeight = 720;

void placeHostWindow(QMainWindow& window);
