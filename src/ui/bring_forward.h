#pragma once

class QWidget;

// Shows the window in front of the others, restored when it was minimised and keeping its maximised or
// full-screen state otherwise: what a second start of the program asks of the first.
void bringForward(QWidget& window);
