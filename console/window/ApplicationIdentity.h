// The program's names and icon. The application title ("Ejemplo de
// Aplicación Online") captions the error reports; the ASCII name
// "kavro-console" is the window's class (WM_CLASS), the desktop entry's name
// and its StartupWMClass, by which docks and task bars match the running
// window to its launcher and its icon.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

QString ApplicationTitle();

// The icon drawn from packaging/kavro-console.svg. At scale 1 it is made of
// renditions of the drawing at the sizes the X11 window takes
// (IconRenditionSizes(), at IconRenditionPath(size)), rendered beforehand
// by Qt's SVG icon engine: the start-up then needs neither that engine nor
// the SVG library.
QIcon WindowIcon();
const QList<int>& IconRenditionSizes();
QString IconRenditionPath(int size);

// Names the application and gives every window of it the program's icon.
void SetApplicationIdentity();
