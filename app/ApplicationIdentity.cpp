#include "app/ApplicationIdentity.h"

#include <QApplication>
#include <QIcon>

static void InitIcon() {
  Q_INIT_RESOURCE(icon);
}

QString ApplicationTitle() {
  return QStringLiteral("Ejemplo de Aplicación Online");
}

void SetApplicationIdentity() {
  InitIcon();
  // On X11 the application name becomes the class of WM_CLASS, a Latin-1
  // property: it must be plain ASCII. Not the display name either, which
  // some platforms append to every window caption.
  QApplication::setApplicationName(QStringLiteral("kavro-console"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kavro-console"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/kavro-console.svg")));
}
