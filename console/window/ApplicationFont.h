// The window's fonts. The form asks for "MS Sans Serif"; Wine's clone of it
// has only its 13-pixel cell as a bitmap (the 8-point size at 96 dpi), no
// bold and nothing to scale. So the clone draws the plain 8-point text of a
// window at scale 1, and every other text - bold, other sizes, any text on
// a screen scaled to high density, or all of them where the clone is
// missing - takes a scalable face matched to the clone's measures. Plain
// text: DejaVu Sans Condensed, whose letters and spaces stand in nearly the
// clone's proportions, stretched to the clone's width and spaced to its
// space. Bold: Tahoma Bold, whose letters are as wide as the clone's as the
// platform emboldens it (every character one pixel wider); its spaces are
// narrower than that, so texts that place words by runs of spaces lay out
// their spaces by SpaceWidth(). The Windows build carries the three faces
// inside the program and draws them with Qt's FreeType engine, as on Linux
// (FontEngineArguments()).
#pragma once

#include <QFont>
#include <QString>

// Loads the fonts once and makes WindowFont(11, false) the default.
void InstallApplicationFont();

// The font of a given character height in pixels (the form's "height -11" is
// 11: 8 pt at 96 dpi; -13 is 10 pt).
QFont WindowFont(int characterHeight, bool bold);

// The advance of a space in a font from WindowFont(), as the clone has it at
// that size and weight.
qreal SpaceWidth(const QFont& font);

// True when the plain 8-point text is drawn in the bitmap clone.
bool UsesBitmapClone();

// The family of the scalable face for plain or bold text, empty when none is
// installed.
QString ScalableFamily(bool bold = false);
