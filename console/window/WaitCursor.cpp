/*
 * Counts live guards in one static, unsynchronised number, for the GUI thread only.
 */
#include "console/window/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

WaitCursor::WaitCursor() {
  if (depth_++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

WaitCursor::~WaitCursor() {
  if (--depth_ == 0) QGuiApplication::restoreOverrideCursor();
}
