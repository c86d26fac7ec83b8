/*
 * Converts between UTF-16 and Windows-1252, with one table for the bytes 0x80 to 0x9F and equal
 * codes everywhere else. Encoding searches the table that decoding indexes, so the two directions
 * cannot drift apart.
 */
#include "console/link/Cp1252.h"

#include <array>
#include <cstdint>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

char EncodeOne(char16_t c) {
  // U+0080 to U+009F must not pass straight through, as those bytes stand for other characters:
  // U+20AC is found at index 0 and gives 0x80, while U+0080 is not in the table and gives '?'.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string EncodeCp1252(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A surrogate without its partner, also at the end of the text, falls through to EncodeOne and
    // gives its own '?'.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // one character outside the code page, one '?'
      bytes.push_back('?');
      continue;
    }
    bytes.push_back(EncodeOne(c));
  }
  return bytes;
}

std::u16string DecodeCp1252(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (const char b : bytes) {
    // Where char is signed, 0xE9 is negative and would widen to U+FFE9 without this cast.
    const auto byte = static_cast<std::uint8_t>(b);
    if (byte >= 0x80 && byte <= 0x9F) {
      text.push_back(kHighControls[byte - 0x80]);
    } else {
      text.push_back(static_cast<char16_t>(byte));
    }
  }
  return text;
}
