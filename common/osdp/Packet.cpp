/*
 * Turns a Packet into line bytes and back. Encoding works out the total size first, since LEN
 * precedes the content it counts, and appends the check last. Parsing goes the other way: it
 * verifies length and check before it trusts any inner length, then peels off the security block
 * from the front and the MAC from the back, leaving code and data. The MAC is only carried here,
 * neither computed nor verified.
 */
#include "common/osdp/Packet.h"

#include <algorithm>

#include "common/osdp/Check.h"

namespace kavro::osdp {

bool TypeHasMac(std::uint8_t type) {
  return type >= 0x15 && type <= 0x18;
}

bool Packet::hasMac() const {
  return security && TypeHasMac(security->type);
}

std::vector<std::uint8_t> EncodePacket(const Packet& packet) {
  if (packet.address > 0x7F || packet.sequence > 3) return {};
  // The block's length byte also counts itself and the type, so 253 data bytes make the largest
  // value, 255.
  if (packet.security && packet.security->data.size() > 253) return {};
  const std::size_t scb = packet.security ? 2 + packet.security->data.size() : 0;
  const std::size_t check = packet.crc ? 2 : 1;
  // The 1 is the code byte. A command with no data, no security block and a CRC takes 5 + 1 + 2 =
  // 8 bytes.
  const std::size_t size =
      kHeaderSize + scb + 1 + packet.data.size() + (packet.hasMac() ? kMacSize : 0) + check;
  if (size > kMaxPacket) return {};

  std::vector<std::uint8_t> out;
  out.reserve(size);
  out.push_back(kSom);
  out.push_back(static_cast<std::uint8_t>(packet.address | (packet.reply ? kReplyBit : 0)));
  out.push_back(static_cast<std::uint8_t>(size & 0xFF));
  out.push_back(static_cast<std::uint8_t>(size >> 8));
  out.push_back(static_cast<std::uint8_t>(packet.sequence | (packet.crc ? kControlCrc : 0) |
                                          (packet.security ? kControlScb : 0)));
  if (packet.security) {
    out.push_back(static_cast<std::uint8_t>(scb));
    out.push_back(packet.security->type);
    out.insert(out.end(), packet.security->data.begin(), packet.security->data.end());
  }
  out.push_back(packet.code);
  out.insert(out.end(), packet.data.begin(), packet.data.end());
  // The MAC goes in before the check is computed, so the check covers it too.
  if (packet.hasMac()) out.insert(out.end(), packet.mac.begin(), packet.mac.end());
  if (packet.crc) {
    const std::uint16_t crc = Crc16(out);
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
  } else {
    out.push_back(Checksum(out));
  }
  return out;
}

// Assumes the packet carries a MAC and cuts the last 6 bytes with a CRC, or 5 with a checksum,
// without looking at the security block. Input shorter than that gives an empty span.
std::span<const std::uint8_t> MacCoverage(std::span<const std::uint8_t> encoded, bool crc) {
  const std::size_t tail = kMacSize + (crc ? 2 : 1);
  return encoded.size() < tail ? encoded.first(0) : encoded.first(encoded.size() - tail);
}

std::optional<Packet> ParsePacket(std::span<const std::uint8_t> bytes) {
  // The minimum of 7 bytes makes the header reads below valid.
  if (bytes.size() < kMinPacket || bytes.size() > kMaxPacket || bytes[0] != kSom) {
    return std::nullopt;
  }
  const std::size_t length = bytes[2] | (static_cast<std::size_t>(bytes[3]) << 8);
  if (length != bytes.size()) return std::nullopt;
  Packet packet;
  const std::uint8_t control = bytes[4];
  // Bits 4..7 are reserved and 0: a packet with one set is not one this code understands.
  if ((control & 0xF0) != 0) return std::nullopt;
  packet.address = bytes[1] & 0x7F;
  packet.reply = (bytes[1] & kReplyBit) != 0;
  packet.sequence = control & kControlSequence;
  packet.crc = (control & kControlCrc) != 0;
  const std::size_t check = packet.crc ? 2 : 1;
  // kMinPacket allows for a one-byte checksum; with a CRC the shortest packet is 8 bytes.
  if (bytes.size() < kHeaderSize + 1 + check) return std::nullopt;
  const auto body = bytes.first(bytes.size() - check);
  if (packet.crc) {
    const std::uint16_t crc = Crc16(body);
    if (bytes[bytes.size() - 2] != (crc & 0xFF) || bytes[bytes.size() - 1] != (crc >> 8)) {
      return std::nullopt;
    }
  } else if (Checksum(body) != bytes.back()) {
    return std::nullopt;
  }

  std::size_t at = kHeaderSize;
  if ((control & kControlScb) != 0) {
    const std::size_t scb = body[at];
    // The length counts itself and the type, so it is at least 2, and a code byte must follow the
    // block. With a length of 3 the code is at index 8, so the body needs 9 bytes.
    if (scb < 2 || at + scb >= body.size()) return std::nullopt;
    packet.security = SecurityBlock{body[at + 1], {body.begin() + at + 2, body.begin() + at + scb}};
    at += scb;
  }
  std::size_t end = body.size();
  if (packet.hasMac()) {
    // Room is needed for the code and the MAC; otherwise `end` would fall before the data begins.
    if (end < at + 1 + kMacSize) return std::nullopt;
    end -= kMacSize;
    std::copy(body.begin() + end, body.begin() + end + kMacSize, packet.mac.begin());
  }
  packet.code = body[at];
  // The range is empty when the code is the last byte before the MAC or check.
  packet.data.assign(body.begin() + at + 1, body.begin() + end);
  return packet;
}

}  // namespace kavro::osdp
