#include "LcdText.h"

namespace kavro::sim::gui {

QString LcdLine(const DisplayLine& line, bool firstLine, const QDateTime& now) {
  QString text;
  std::size_t from = 0;
  if (firstLine && line[0] == kDateMarker) {
    text = now.toString(QStringLiteral("dd/MM/yy hh:mm"));
    from = 1;
  }
  for (std::size_t i = from; i < line.size() && text.size() < qsizetype(kDisplayColumns); ++i) {
    const std::uint8_t byte = line[i];
    const std::string utf8 = byte < 0x20 || byte == 0x7F ? std::string() : Cp1252ToUtf8(byte);
    text += utf8.empty() ? QStringLiteral("?") : QString::fromStdString(utf8);
  }
  return text;
}

}  // namespace kavro::sim::gui
