// The notebook as a screen reader meets it: a page-tab list named after the
// page shown, one page tab per page (named by the page's caption, the shown
// one selected), and each page's controls inside its tab.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;
class TabbedNotebook;

QAccessibleInterface* NewNotebookAccessible(TabbedNotebook* notebook);
// For a page of a notebook, the interface whose parent is the page's tab;
// null for anything else.
QAccessibleInterface* NewNotebookPageAccessible(QObject* object);
