// The window's edge for text: below it every string is Windows-1252 bytes.
#pragma once

#include <QString>
#include <string>
#include <string_view>

// A character Windows-1252 cannot hold becomes '?'.
std::string ToWindowsText(const QString& text);
QString FromWindowsText(std::string_view bytes);
