#include "ConfigWords.h"

#include <QStringList>

namespace kavro::sim::gui {

namespace {

const QString kNoneYet = QStringLiteral("none yet");

QString Unknown(std::uint8_t value) {
  return QStringLiteral("unknown (%1)").arg(value);
}

QString ModeWords(std::uint8_t mode) {
  switch (mode) {
    case 0:
      return QStringLiteral("off-line");
    case 1:
      return QStringLiteral("on-line");
    default:
      return Unknown(mode);
  }
}

QString ReaderWords(std::uint8_t reader) {
  switch (reader) {
    case 0:
      return QStringLiteral("bar code");
    case 1:
      return QStringLiteral("proximity or magnetic");
    case 2:
      return QStringLiteral("magnetic");
    case 3:
      return QStringLiteral("Wiegand");
    default:
      return Unknown(reader);
  }
}

QString EchoWords(std::uint8_t echo) {
  switch (echo) {
    case 0:
      return QStringLiteral("none");
    case 1:
      return QStringLiteral("plain");
    case 2:
      return QStringLiteral("asterisks");
    default:
      return Unknown(echo);
  }
}

}  // namespace

QString EnabledInputsWords(std::uint8_t code) {
  static const char* const kCodes[] = {
      "0 - no acepta entrada",   "1 - solo teclado",
      "2 - solo lector 1",       "3 - solo lector 2",
      "4 - teclado y lector 1",  "5 - teclado e lector 2",
      "6 - lector 1 e lector 2", "7 - teclado, lector 1 e lector 2",
      "8 - sensor da torniquete"};
  if (code < std::size(kCodes)) return QString::fromUtf8(kCodes[code]);
  return QStringLiteral("%1 - unknown").arg(code);
}

QString GeneralConfigWords(const std::optional<GeneralConfig>& config) {
  if (!config) return kNoneYet;
  const GeneralConfig& c = *config;
  QString actuation = QStringLiteral("%1 s").arg(c[4]);
  if (c[5] != c[4]) actuation += QStringLiteral(" (second byte %1 s)").arg(c[5]);
  return QStringList{QStringLiteral("Mode: ") + ModeWords(c[0]),
                     QStringLiteral("Actuation time: ") + actuation,
                     QStringLiteral("Reader: ") + ReaderWords(c[6]),
                     QStringLiteral("Bar-code digits: %1").arg(c[14])}
      .join(u'\n');
}

QString InputConfigWords(const std::optional<InputConfig>& config) {
  if (!config) return kNoneYet;
  const InputConfig& c = *config;
  return QStringList{QStringLiteral("Keypad digits: %1").arg(c[0]),
                     QStringLiteral("Echo: ") + EchoWords(c[1]),
                     QStringLiteral("Inputs: ") + EnabledInputsWords(c[2]),
                     QStringLiteral("Keypad time: %1 s").arg(c[3]),
                     QStringLiteral("Cursor position: %1").arg(c[4])}
      .join(u'\n');
}

}  // namespace kavro::sim::gui
