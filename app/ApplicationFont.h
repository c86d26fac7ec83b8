// The window's fonts. "MS Sans Serif" comes from Wine's clone of it where the
// machine has one; that clone has bitmaps only (13, 16 and 20-pixel cells)
// and no bold face, so bold text takes Wine's Tahoma Bold, drawn to the same
// measures. Without them the toolkit's sans serif serves.
#pragma once

#include <QFont>

// Loads the fonts once and makes WindowFont(11, false) the default.
void InstallApplicationFont();

// The font of a given character height in pixels (the form's "height -11" is
// 11: 8 pt at 96 dpi).
QFont WindowFont(int characterHeight, bool bold);
