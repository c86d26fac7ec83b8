// The OSDP packet, the same shape both ways (multi-byte values low byte first):
//
//   SOM 0x53 | ADDR (bit 7 set in replies) | LEN low | LEN high | CTRL |
//   [ SEC_BLK_LEN | SEC_BLK_TYPE | SEC_BLK_DATA... ] | CMND or REPLY | DATA... |
//   [ MAC 4 bytes ] | CKSUM, or CRC low | CRC high
//
// LEN counts the whole packet, SOM to the last check byte. CTRL: bits 0-1 the sequence
// number, bit 2 CRC-16 (else the 8-bit checksum), bit 3 a security block follows. The MAC
// is there exactly when the security block is of type SCS_15..SCS_18.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavro::osdp {

inline constexpr std::uint8_t kSom = 0x53;
inline constexpr std::uint8_t kReplyBit = 0x80;
inline constexpr std::uint8_t kBroadcast = 0x7F;
inline constexpr std::uint8_t kControlSequence = 0x03;
inline constexpr std::uint8_t kControlCrc = 0x04;
inline constexpr std::uint8_t kControlScb = 0x08;
inline constexpr std::size_t kHeaderSize = 5;  // SOM, ADDR, LEN low, LEN high, CTRL
inline constexpr std::size_t kMacSize = 4;
// The shortest packet: header, code and a checksum.
inline constexpr std::size_t kMinPacket = kHeaderSize + 2;
// The longest packet taken from the line; readers of a console send far less.
inline constexpr std::size_t kMaxPacket = 1024;

struct SecurityBlock {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> data;  // SEC_BLK_DATA, often empty or one byte
  friend bool operator==(const SecurityBlock&, const SecurityBlock&) = default;
};

struct Packet {
  std::uint8_t address = 0;  // 0..0x7F, without the reply bit
  bool reply = false;
  std::uint8_t sequence = 0;  // 0..3
  bool crc = true;            // CRC-16, else the 8-bit checksum
  std::optional<SecurityBlock> security;
  std::uint8_t code = 0;
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, kMacSize> mac{};  // sent when the security block carries one

  bool hasMac() const;
  friend bool operator==(const Packet&, const Packet&) = default;
};

// True for SCS_15..SCS_18, the blocks followed by a MAC.
bool TypeHasMac(std::uint8_t type);

// The packet's bytes, check character included; empty when it cannot be sent (address or
// sequence out of range, a security block of more than 255 bytes, longer than kMaxPacket).
std::vector<std::uint8_t> EncodePacket(const Packet& packet);

// Checks the frame (SOM, LEN equal to the size, check character) and the layout inside it
// (the security block and MAC fit before the check character; no reserved control bit).
// nullopt when any is wrong.
std::optional<Packet> ParsePacket(std::span<const std::uint8_t> bytes);

// The bytes a MAC covers: from SOM to the end of the data, that is all but MAC and check.
std::span<const std::uint8_t> MacCoverage(std::span<const std::uint8_t> encoded, bool crc);

}  // namespace kavro::osdp
