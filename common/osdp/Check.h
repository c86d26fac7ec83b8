// The two check characters an OSDP packet may end with.
#pragma once

#include <cstdint>
#include <span>

namespace kavro::osdp {

// CRC-16/AUG-CCITT: poly 0x1021, init 0x1D0F, not reflected, no final xor (check value of
// "123456789": 0xE5CC). Sent low byte first.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// The 8-bit checksum: the two's complement of the sum of the bytes, so that all bytes of
// the packet including it add up to 0.
std::uint8_t Checksum(std::span<const std::uint8_t> bytes);

}  // namespace kavro::osdp
