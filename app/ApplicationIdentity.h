// The program's names and icon. The application title ("Ejemplo de
// Aplicación Online") captions the error reports; the ASCII name
// "kavro-console" is the window's class (WM_CLASS), the desktop entry's name
// and its StartupWMClass, by which docks and task bars match the running
// window to its launcher and its icon.
#pragma once

#include <QString>

QString ApplicationTitle();

// Names the application and gives every window of it the program's icon.
void SetApplicationIdentity();
