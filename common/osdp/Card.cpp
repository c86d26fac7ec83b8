/*
 * Converts card numbers between decimal digits and the bits a reader sends. Both directions keep
 * the number as a vector of digits or bytes, least significant first, and build it by multiplying
 * and adding, so a number too large for a machine integer still converts. A 26-bit read takes a
 * separate path with parity bits at both ends.
 */
#include "common/osdp/Card.h"

#include <algorithm>

namespace kavro::osdp {

namespace {

// Index 0 is the high bit of the first byte; index 9 is the second byte shifted right by 6. The
// caller keeps `index` in range.
bool Bit(std::span<const std::uint8_t> bytes, std::size_t index) {
  return ((bytes[index / 8] >> (7 - index % 8)) & 1) != 0;
}

// Decimal digits, most significant first, of the bits [first, first + count).
std::string Decimal(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t count) {
  std::vector<std::uint8_t> digits{0};  // least significant first
  // Each bit doubles the number and adds itself: 1101 gives 1, 3, 6, 13, held as {3, 1}. A step
  // carries at most 1, since 9 * 2 + 1 is 19.
  for (std::size_t i = first; i < first + count; ++i) {
    int carry = Bit(bytes, i) ? 1 : 0;
    for (std::uint8_t& d : digits) {
      const int v = d * 2 + carry;
      d = static_cast<std::uint8_t>(v % 10);
      carry = v / 10;
    }
    if (carry) digits.push_back(static_cast<std::uint8_t>(carry));
  }
  // Cutting the end of the vector drops the most significant digits. Zeros are stripped afterwards
  // because the cut can expose new ones; one digit stays, so zero reads "0".
  if (digits.size() > kMaxCardDigits) digits.resize(kMaxCardDigits);
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  std::string text;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) text += static_cast<char>('0' + *it);
  return text;
}

}  // namespace

std::optional<std::string> CardDigits(std::span<const std::uint8_t> bytes, std::size_t bitCount) {
  if (bitCount == 0 || bytes.size() < (bitCount + 7) / 8) return std::nullopt;
  if (bitCount != kWiegand26) return Decimal(bytes, 0, bitCount);
  int even = 0, odd = 0;
  // Each half of 13 bits includes its own parity bit: bit 0 in the first, bit 25 in the second.
  for (std::size_t i = 0; i < 13; ++i) even += Bit(bytes, i) ? 1 : 0;
  for (std::size_t i = 13; i < 26; ++i) odd += Bit(bytes, i) ? 1 : 0;
  if (even % 2 != 0 || odd % 2 != 1) return std::nullopt;
  return Decimal(bytes, 1, 24);
}

CardBits CardToBits(const std::string& digits) {
  // The number in binary, least significant byte first.
  std::vector<std::uint8_t> value;
  // Characters must be '0'..'9'. "300" grows as 3, 30, 300 and ends as {0x2C, 0x01}.
  for (char c : digits) {
    int carry = c - '0';
    for (std::uint8_t& b : value) {
      const int v = b * 10 + carry;
      b = static_cast<std::uint8_t>(v & 0xFF);
      carry = v >> 8;
    }
    while (carry) {
      value.push_back(static_cast<std::uint8_t>(carry & 0xFF));
      carry >>= 8;
    }
  }
  while (!value.empty() && value.back() == 0) value.pop_back();

  CardBits out;
  // Three bytes hold up to 16777215. Zero has no bytes left here and is also sent as Wiegand.
  if (value.size() <= 3) {
    std::uint32_t number = 0;
    for (std::size_t i = value.size(); i-- > 0;) number = (number << 8) | value[i];
    std::uint32_t bits = number << 1;  // 24 data bits between the parity bits
    int even = 0, odd = 0;
    // `even` counts the upper 12 data bits and `odd` the lower 12. Number 1 has one low bit, so
    // both parity bits are 0 and the bytes are 00 00 00 80.
    for (int i = 0; i < 12; ++i) even += (number >> (23 - i)) & 1;
    for (int i = 12; i < 24; ++i) odd += (number >> (23 - i)) & 1;
    bits |= static_cast<std::uint32_t>(even % 2) << 25;
    bits |= static_cast<std::uint32_t>(odd % 2 == 0 ? 1 : 0);
    const std::uint32_t aligned = bits << 6;  // 26 bits from the top of 4 bytes
    out.bytes = {static_cast<std::uint8_t>(aligned >> 24), static_cast<std::uint8_t>(aligned >> 16),
                 static_cast<std::uint8_t>(aligned >> 8), static_cast<std::uint8_t>(aligned)};
    out.count = kWiegand26;
    out.wiegand = true;
    return out;
  }
  value.resize(std::max<std::size_t>(value.size(), 4), 0);
  // High byte first, the order CardDigits reads. The count is a multiple of 8, so it cannot be
  // mistaken for a 26-bit read.
  out.bytes.assign(value.rbegin(), value.rend());
  out.count = static_cast<std::uint16_t>(out.bytes.size() * 8);
  return out;
}

}  // namespace kavro::osdp
