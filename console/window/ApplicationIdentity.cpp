#include "console/window/ApplicationIdentity.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>

#include "console/window/Picture.h"

static void InitIcon() {
  Q_INIT_RESOURCE(icon);
}

QString ApplicationTitle() {
  return QStringLiteral("Ejemplo de Aplicación Online");
}

const QList<int>& IconRenditionSizes() {
  static const QList<int> sizes = {16, 32, 64, 128};
  return sizes;
}

QString IconRenditionPath(int size) {
  return QStringLiteral(":/icon/kavro-console-%1.png").arg(size);
}

QIcon WindowIcon() {
  InitIcon();
  // A screen at scale 1 takes the renditions; any other draws the SVG at its
  // own scale where Qt reads SVG (Qt for Windows is built without it).
  if (!qFuzzyCompare(qApp->devicePixelRatio(), 1.0) &&
      QImageReader::supportedImageFormats().contains("svg"))
    return QIcon(QStringLiteral(":/icon/kavro-console.svg"));
  QIcon icon;
  for (int size : IconRenditionSizes()) icon.addPixmap(Picture(IconRenditionPath(size)));
  return icon;
}

void SetApplicationIdentity() {
  // On X11 the application name becomes the class of WM_CLASS, a Latin-1
  // property: it must be plain ASCII. Not the display name either, which
  // some platforms append to every window caption.
  QApplication::setApplicationName(QStringLiteral("kavro-console"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kavro-console"));
  QApplication::setWindowIcon(WindowIcon());
}
