#include "app/ApplicationFont.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace {

struct LoadedFonts {
  QString sansSerif;  // the bitmap clone's family, or empty
  QString bold;       // Tahoma Bold's family, or empty
};

QString Load(const char* path) {
  const QString file = QString::fromLatin1(path);
  if (!QFile::exists(file)) return {};
  const QStringList families =
      QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
  return families.isEmpty() ? QString() : families.first();
}

const LoadedFonts& Fonts() {
  static const LoadedFonts fonts{Load("/usr/share/wine/fonts/ms_sans_serif.ttf"),
                                 Load("/usr/share/wine/fonts/tahomabd.ttf")};
  return fonts;
}

}  // namespace

QFont WindowFont(int characterHeight, bool bold) {
  const LoadedFonts& fonts = Fonts();
  if (bold && !fonts.bold.isEmpty()) {
    QFont font(fonts.bold);
    font.setPixelSize(characterHeight);
    font.setBold(true);
    return font;
  }
  QFont font(fonts.sansSerif.isEmpty() ? QStringLiteral("MS Sans Serif") : fonts.sansSerif);
  font.setStyleHint(QFont::SansSerif);
  // The clone's sizes are its cells: a character of 11 pixels sits in a
  // 13-pixel cell, one of 13 in a 16-pixel cell.
  font.setPixelSize(fonts.sansSerif.isEmpty() ? characterHeight : (characterHeight * 16 + 6) / 13);
  font.setBold(bold);
  return font;
}

void InstallApplicationFont() {
  QApplication::setFont(WindowFont(11, false));
}
