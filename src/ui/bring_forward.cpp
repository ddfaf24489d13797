/*
 * Clears the minimised state, then shows, raises and activates the window.
 */
#include "ui/bring_forward.h"

#include <QWidget>

void bringForward(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
