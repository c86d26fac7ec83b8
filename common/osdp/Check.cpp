/*
 * Computes both check values byte by byte, without a lookup table.
 */
#include "common/osdp/Check.h"

namespace kavro::osdp {

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0x1D0F;
  for (std::uint8_t byte : bytes) {
    // The byte enters at the top because bits are shifted out high end first.
    crc ^= static_cast<std::uint16_t>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

std::uint8_t Checksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
  // Bytes adding up to 0x153 leave 0x53 in `sum`, which gives 0xAD.
  return static_cast<std::uint8_t>(-sum);
}

}  // namespace kavro::osdp
