// Display lines as the simulator prints them: Windows-1252 bytes turned into quoted UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/protocol/DisplayMessage.h"

namespace kavro::sim {

using protocol::kDateMarker;
using protocol::kDisplayColumns;

using DisplayLine = std::array<std::uint8_t, kDisplayColumns>;

// One Windows-1252 byte as UTF-8; bytes the code page leaves undefined come back empty.
std::string Cp1252ToUtf8(std::uint8_t byte);

// "text" with `"` and `\` escaped and control or undefined bytes as \xNN. With
// dateMarker, a leading kDateMarker is written as <date> in front of the quotes.
std::string QuoteText(std::span<const std::uint8_t> bytes, bool dateMarker = false);

// Line 1 with a leading kDateMarker replaced by the date and time ("15/12/26 05:31"), for a window.
std::string RenderLine(const DisplayLine& line, bool dateMarker);

}  // namespace kavro::sim
