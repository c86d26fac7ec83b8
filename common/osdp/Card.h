// Card numbers as a reader's raw bits carry them (osdp_RAW), and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavro::osdp {

inline constexpr std::size_t kMaxCardDigits = 20;
inline constexpr std::size_t kWiegand26 = 26;

// The card number of `bitCount` bits (first bit in the high bit of the first byte) as
// decimal digits '0'..'9', no leading zeros. A 26-bit read is Wiegand: even parity over
// the first half, odd over the second, and the number is the 24 bits between the parity
// bits; nullopt when its parity is bad. Any other length: all bits as one number. A number
// longer than 20 digits keeps its last 20. nullopt also when the bytes are too few.
std::optional<std::string> CardDigits(std::span<const std::uint8_t> bytes, std::size_t bitCount);

struct CardBits {
  std::vector<std::uint8_t> bytes;
  std::uint16_t count = 0;
  bool wiegand = false;  // format code 1 (P/data/P) rather than 0 (raw bits)
};

// A card number (1..20 digits) as a reader would send it: 26-bit Wiegand with good parity
// when it fits in 24 bits, else the number's bits in whole bytes, at least 32 bits.
CardBits CardToBits(const std::string& digits);

}  // namespace kavro::osdp
