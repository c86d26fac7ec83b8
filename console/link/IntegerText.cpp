/*
 * Reads an integer in stages: ParseInteger skips blanks, takes the sign and picks the base, a
 * helper turns the remaining digits into an unsigned magnitude, and sign and range are applied
 * last. A character that does not fit makes the helper return nullopt, which ends the whole
 * conversion.
 */
#include "console/link/IntegerText.h"

namespace {

std::optional<std::uint32_t> HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<std::uint32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    const auto digit = HexDigitValue(c);
    // Above 0x0FFFFFFF the next shift would push out set bits. The test is on the value and not
    // the digit count, so leading zeros are free: "$000000001" is 1.
    if (!digit || value > 0x0FFFFFFFu) return std::nullopt;
    value = (value << 4) | *digit;
  }
  return value;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // The limit is one above the largest positive value because the sign is not known here and
    // -2147483648 needs it.
    if (value > 0x80000000u) return std::nullopt;  // beyond any 32-bit value, stop early
  }
  return value;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // With nothing after the blanks or sign this is empty, and ParseDecimal refuses it.
  const std::string_view rest = text.substr(pos);

  std::string_view hexDigits;
  bool hex = false;
  if (rest.starts_with('$')) {
    hex = true;
    hexDigits = rest.substr(1);
  } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex = true;
    hexDigits = rest.substr(2);
  }

  if (hex) {
    const auto bits = ParseHex(hexDigits);
    if (!bits) return std::nullopt;
    // Two's complement throughout, as the framework's own conversion does.
    const std::uint32_t result = negative ? 0u - *bits : *bits;
    // "-$1" becomes 0xFFFFFFFF and so -1, while "-$FFFFFFFF" gives 1.
    return static_cast<std::int32_t>(result);
  }

  const auto magnitude = ParseDecimal(rest);
  if (!magnitude) return std::nullopt;
  if (negative) {
    if (*magnitude > 0x80000000u) return std::nullopt;
    // Negated in 64 bits because 2147483648 itself does not fit in 32 signed bits.
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(*magnitude));
  }
  if (*magnitude > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(*magnitude);
}
