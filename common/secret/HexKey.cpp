/*
 * Turns hex text into a Key, and tests text by parsing it and dropping the key.
 */
#include "common/secret/HexKey.h"

namespace kavro::secret {

namespace {

constexpr std::string_view kSpace = " \t\r\n";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Key> ParseHexKey(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  const auto last = text.find_last_not_of(kSpace);
  // The npos test comes first, since empty or all-blank text has no positions to subtract. White
  // space inside the digits counts towards the 32 and then fails in HexValue.
  if (first == std::string_view::npos || last - first + 1 != 2 * kKeySize) return std::nullopt;
  std::optional<Key> key(std::in_place);
  KeyBytes& bytes = key->bytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(text[first + 2 * i]), low = HexValue(text[first + 2 * i + 1]);
    // The half-filled key is wiped by its destructor on this return.
    if (high < 0 || low < 0) return std::nullopt;
    // "a5" gives 10 * 16 + 5 = 165.
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

bool IsHexKey(std::string_view text) {
  return ParseHexKey(text).has_value();
}

}  // namespace kavro::secret
