#include "console/window/ApplicationFont.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

// Outside any namespace, as Qt's resource registration asks.
static void InitCarriedFaces() {
#ifdef Q_OS_WIN
  Q_INIT_RESOURCE(fonts);
#endif
}

namespace {

// The clone's measures in its 13-pixel cell: the advance of a space and the
// width of a run of the window's own letters.
constexpr int kCloneHeight = 11;
constexpr qreal kCloneSpace = 3;
constexpr qreal kCloneSampleWidth = 454;
const char* const kSample =
    "ConfiguraciónGeneral-seráenviadoporelcomando100Byte0-númerodedígitosparaelteclado(0a20):";

struct LoadedFonts {
  QString clone;  // the bitmap clone's family, or empty
  QString plain;  // the scalable faces' families
  QString bold;
};

// The files of the faces.
struct FaceFiles {
  const char* clone;
  const char* plain;      // Tahoma, or null
  const char* bold;       // Tahoma Bold
  const char* condensed;  // DejaVu Sans Condensed, or null where the installed one serves
};
#ifdef Q_OS_WIN
// Carried inside the program (fonts.qrc, made of the Linux build's files), so
// that what a Windows machine has installed never matters. Plain Tahoma is
// not: the condensed face it stands in for is always there.
constexpr FaceFiles kFaces = {":/fonts/ms_sans_serif.ttf", nullptr, ":/fonts/tahomabd.ttf",
                              ":/fonts/DejaVuSansCondensed.ttf"};
#else
// Debian's fonts-wine, and the installed DejaVu Sans Condensed.
constexpr FaceFiles kFaces = {"/usr/share/wine/fonts/ms_sans_serif.ttf",
                              "/usr/share/wine/fonts/tahoma.ttf",
                              "/usr/share/wine/fonts/tahomabd.ttf", nullptr};
#endif

// Loads a face as an application font; its family, or empty.
QString Load(const char* path) {
  if (!path) return {};
  const QString file = QString::fromLatin1(path);
  if (!QFile::exists(file)) return {};
  const QStringList families =
      QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(file));
  return families.isEmpty() ? QString() : families.first();
}

QString FirstInstalled(const QStringList& families) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : families) {
    if (!family.isEmpty() && installed.contains(family, Qt::CaseInsensitive)) return family;
  }
  return {};
}

const LoadedFonts& Fonts() {
  static const LoadedFonts fonts = [] {
    LoadedFonts loaded;
    InitCarriedFaces();
    loaded.clone = Load(kFaces.clone);
    Load(kFaces.bold);
    Load(kFaces.condensed);
    const QString condensed = QStringLiteral("DejaVu Sans Condensed");
    const QString tahoma = QStringLiteral("Tahoma");
    const QString dejavu = QStringLiteral("DejaVu Sans");
    loaded.plain = FirstInstalled({condensed});
    if (loaded.plain.isEmpty()) {
      // Plain Tahoma serves only where the condensed face is missing.
      Load(kFaces.plain);
      loaded.plain = FirstInstalled({tahoma, dejavu});
    }
    loaded.bold = FirstInstalled({tahoma, condensed, dejavu});
    return loaded;
  }();
  return fonts;
}

qreal CloneSpace(qreal characterHeight, bool bold) {
  // Emboldened, each character of the clone is one pixel wider.
  return (kCloneSpace + (bold ? 1 : 0)) * characterHeight / kCloneHeight;
}

// The scalable face at a character height, matched to the clone's measures
// scaled to that height: plain text in letters and spaces (a stretch and a
// letter spacing that solve both), bold text in letters only. The stretch is
// found by measuring, as the font matcher may take another width of the
// family for it.
QFont MatchedFont(int characterHeight, bool bold, bool matchSpaces) {
  QFont font(bold ? Fonts().bold : Fonts().plain);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(characterHeight);
  font.setBold(bold);
#ifdef Q_OS_WIN
  // As Debian's fontconfig has it on Linux: slight hinting, which keeps the
  // advances unrounded. Unasked, the FreeType engine on Windows hints fully
  // and rounds every advance to a pixel.
  font.setHintingPreference(QFont::PreferVerticalHinting);
#endif
  const QString sample = QString::fromUtf8(kSample);
  const qreal letters = sample.size();
  const qreal scale = qreal(characterHeight) / kCloneHeight;
  const qreal sampleWidth = (kCloneSampleWidth + (bold ? letters : 0)) * scale;
  const qreal space = CloneSpace(characterHeight, bold);

  // The sample's width at a stretch, with its spaces made the clone's or as
  // they come; it grows with the stretch.
  const auto widthAt = [&](int stretch, qreal* spacing) {
    font.setStretch(stretch);
    const QFontMetricsF metrics(font);
    *spacing = matchSpaces ? space - metrics.horizontalAdvance(QLatin1Char(' ')) : 0;
    return metrics.horizontalAdvance(sample) + letters * *spacing;
  };
  // The least stretch from 60 to 140 whose sample is as wide as the clone's
  // (140 if none is), found by a walk from where the width at 100 points:
  // every stretch measured makes a font engine that stays cached, so a
  // bisection's seven or eight cost more memory than the walk's three.
  constexpr int kLeast = 60, kMost = 140;
  qreal spacing = 0;
  int low = std::clamp(qRound(100 * sampleWidth / widthAt(100, &spacing)), kLeast, kMost);
  while (low > kLeast && widthAt(low - 1, &spacing) >= sampleWidth) --low;
  while (low < kMost && widthAt(low, &spacing) < sampleWidth) ++low;
  // The nearer of the two stretches around the clone's width.
  if (low > kLeast &&
      qAbs(widthAt(low - 1, &spacing) - sampleWidth) < qAbs(widthAt(low, &spacing) - sampleWidth)) {
    --low;
  }
  widthAt(low, &spacing);
  if (qAbs(spacing) > 0.5 * space) {
    // This face's spaces stand in other proportions to its letters than
    // the clone's: match the letters alone.
    return MatchedFont(characterHeight, bold, false);
  }
  if (spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return font;
}

}  // namespace

bool UsesBitmapClone() {
  // The bitmap cannot grow with the screen: at any other ratio its letters
  // would stay small while everything around them is scaled.
  return !Fonts().clone.isEmpty() && qApp && qFuzzyCompare(qApp->devicePixelRatio(), 1.0);
}

QString ScalableFamily(bool bold) {
  return bold ? Fonts().bold : Fonts().plain;
}

QFont WindowFont(int characterHeight, bool bold) {
  if (characterHeight == kCloneHeight && !bold && UsesBitmapClone()) {
    QFont font(Fonts().clone);
    font.setStyleHint(QFont::SansSerif);
    // The clone's size is its cell: a character of 11 pixels sits in a
    // 13-pixel cell.
    font.setPixelSize(13);
    return font;
  }
  return MatchedFont(characterHeight, bold, !bold);
}

qreal SpaceWidth(const QFont& font) {
  if (!Fonts().clone.isEmpty() && font.family() == Fonts().clone) return kCloneSpace;
  const int height = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3);
  return CloneSpace(height, font.bold());
}

void InstallApplicationFont() {
  QApplication::setFont(WindowFont(kCloneHeight, false));
}
