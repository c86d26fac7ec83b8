/*
 * Converts a field's text through ParseInteger and turns an empty result into an exception. The
 * error keeps its message twice, as UTF-8 for what() and as the unchanged QString.
 */
#include "console/window/IntegerConversion.h"

#include "console/link/IntegerText.h"
#include "console/window/WindowsText.h"

EConvertError::EConvertError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

std::int32_t StrToInt(const QString& text) {
  if (const auto value = ParseInteger(ToWindowsText(text))) return *value;
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}
