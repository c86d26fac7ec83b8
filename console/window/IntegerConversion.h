// Integer conversion of a field's text, raising the conversion error that
// the standard error report shows.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& message);
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Throws EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(const QString& text);
