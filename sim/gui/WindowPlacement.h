// Where the simulator's window goes: beside the console where it fits, else
// below or above it, shrunk towards its minimum size where that makes it
// fit; where nothing fits, over the console against the screen's left or
// right edge at its minimum width, where it covers the least of the console. Never off the screen's
// available area (the desktop less its panels and task bars). All rectangles are window frames in
// the screen's logical pixels.
#pragma once

#include <QRect>
#include <QSize>

namespace kavro::sim::gui {

QRect PlaceBeside(const QRect& available, const QRect& console, QSize preferred, QSize minimum);

}  // namespace kavro::sim::gui
