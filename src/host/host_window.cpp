/*
 * Moves the main window to its fixed opening place, then sizes it.
 */
#include "host/host_window.h"

#include <QMainWindow>

void placeHostWindow(QMainWindow& window) {
    window.move(hostWindowX, hostWindowY);
    window.resize(hostWindowWidth, hostWindowHeight);
}
