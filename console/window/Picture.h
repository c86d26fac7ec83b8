// The window's compiled-in pictures.
#pragma once

#include <QPixmap>
#include <QString>

// The picture at `path`, read by Qt's own reader of the format its suffix
// names (png, bmp). Naming the format keeps Qt from loading every image
// format plugin to ask whether one of them reads it better.
QPixmap Picture(const QString& path);
