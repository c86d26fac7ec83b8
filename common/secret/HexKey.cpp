#include "common/secret/HexKey.h"

#include "common/secret/Wipe.h"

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

std::optional<KeyBytes> ParseHexKey(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  const auto last = text.find_last_not_of(kSpace);
  if (first == std::string_view::npos || last - first + 1 != 2 * kKeySize) return std::nullopt;
  KeyBytes key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexValue(text[first + 2 * i]), low = HexValue(text[first + 2 * i + 1]);
    if (high < 0 || low < 0) {
      Wipe(key);
      return std::nullopt;
    }
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

bool IsHexKey(std::string_view text) {
  std::optional<KeyBytes> key = ParseHexKey(text);
  if (!key) return false;
  Wipe(*key);
  return true;
}

}  // namespace kavro::secret
