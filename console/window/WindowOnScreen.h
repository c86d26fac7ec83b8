// The console's window kept whole on the screen's free area (the desktop
// less its panels and task bars), frame and all: at its own place where that
// fits, else moved in as little as needed. A window larger than the free area
// keeps its top-left corner, with the title bar and system menu, on it.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where the frame's top-left corner goes; all in the screen's logical pixels.
QPoint KeepOnScreen(const QRect& available, const QRect& frame);

// Shows the window, moved onto the free area as its frame is known then, and
// again once the window manager has framed it.
void ShowOnScreen(QWidget& window);
