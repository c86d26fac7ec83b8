// What the terminal's 2 x 16 character display shows for its display lines.
#pragma once

#include <QDateTime>
#include <QString>

#include "DisplayText.h"

namespace kavro::sim::gui {

// The 16 characters of one display line: each Windows-1252 byte as its character, control
// bytes and bytes the code page leaves undefined as '?'. On line 1 a leading date marker
// shows the date and time ("15/12/26 05:31") in the first 14 cells, followed by the
// line's own text.
QString LcdLine(const DisplayLine& line, bool firstLine, const QDateTime& now);

}  // namespace kavro::sim::gui
