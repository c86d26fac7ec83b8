#include "app/ApplicationFont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace {
constexpr char kMsSansSerifFile[] = "/usr/share/wine/fonts/ms_sans_serif.ttf";
}

void InstallApplicationFont() {
  QString family = QStringLiteral("MS Sans Serif");
  if (QFile::exists(QString::fromLatin1(kMsSansSerifFile))) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kMsSansSerifFile));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (!families.isEmpty()) family = families.first();
  }
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  // Height -11: an 11-pixel character in a 13-pixel cell (8 pt at 96 dpi).
  font.setPixelSize(11);
  QApplication::setFont(font);
}
