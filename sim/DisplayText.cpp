#include "DisplayText.h"

#include <ctime>

namespace kavro::sim {

namespace {

// Code points of 0x80..0x9F in Windows-1252; 0 where the code page defines nothing.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string Hex(std::uint8_t byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
}

}  // namespace

std::string Cp1252ToUtf8(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) {
    const char32_t c = kHighControls[byte - 0x80];
    return c == 0 ? std::string() : Utf8(c);
  }
  return Utf8(byte);
}

std::string QuoteText(std::span<const std::uint8_t> bytes, bool dateMarker) {
  std::string out;
  if (dateMarker && !bytes.empty() && bytes[0] == kDateMarker) {
    out = "<date>";
    bytes = bytes.subspan(1);
  }
  out += '"';
  for (std::uint8_t byte : bytes) {
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      out += Hex(byte);
    } else {
      const std::string utf8 = Cp1252ToUtf8(byte);
      out += utf8.empty() ? Hex(byte) : utf8;
    }
  }
  out += '"';
  return out;
}

std::string RenderLine(const DisplayLine& line, bool dateMarker) {
  std::string out;
  std::size_t from = 0;
  if (dateMarker && line[0] == kDateMarker) {
    out = protocol::DateText(std::time(nullptr));
    from = 1;
  }
  for (std::size_t i = from; i < line.size(); ++i) {
    const std::string utf8 = line[i] < 0x20 ? std::string("?") : Cp1252ToUtf8(line[i]);
    out += utf8.empty() ? "?" : utf8;
  }
  return out;
}

}  // namespace kavro::sim
