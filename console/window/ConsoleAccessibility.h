// How a screen reader meets the console's own kinds of widget: the window
// as an application window named by its title, the notebook as a page-tab
// list, a panel as a grouping named by its caption (the status panel as the
// status bar), and the live labels with their text. Qt's own interfaces
// serve every other widget.
#pragma once

// Installs the interfaces once; later calls do nothing.
void InstallConsoleAccessibility();
