/*
 * Converts both ways through UTF-16, which the Cp1252 coder takes and returns.
 */
#include "console/window/WindowsText.h"

#include "console/link/Cp1252.h"

std::string ToWindowsText(const QString& text) {
  return EncodeCp1252(text.toStdU16String());
}

QString FromWindowsText(std::string_view bytes) {
  return QString::fromStdU16String(DecodeCp1252(bytes));
}
