#include "common/osdp/Scanner.h"

#include <algorithm>

#include "common/osdp/Check.h"

namespace kavro::osdp {

namespace {

// Whether held bytes starting at a SOM can still become a packet of `length`.
bool LengthPossible(std::size_t length, bool crc) {
  return length >= kMinPacket + (crc ? 1 : 0) && length <= kMaxPacket;
}

bool CheckMatches(std::span<const std::uint8_t> packet) {
  const bool crc = (packet[4] & kControlCrc) != 0;
  if (crc) {
    const std::uint16_t value = Crc16(packet.first(packet.size() - 2));
    return packet[packet.size() - 2] == (value & 0xFF) && packet.back() == (value >> 8);
  }
  return Checksum(packet.first(packet.size() - 1)) == packet.back();
}

}  // namespace

bool Scanner::Push(std::span<const std::uint8_t> bytes, const OnPacket& onPacket) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (held_.empty() && bytes[i] != kSom) continue;
    held_.push_back(bytes[i]);
    if (Scan(onPacket)) {
      // Keep what came after the packet that stopped the scan.
      held_.insert(held_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1, bytes.end());
      return true;
    }
  }
  return false;
}

bool Scanner::Scan(const OnPacket& onPacket) {
  for (;;) {
    // Drop everything before the first SOM.
    const auto som = std::find(held_.begin(), held_.end(), kSom);
    held_.erase(held_.begin(), som);
    if (held_.size() < kHeaderSize) return false;
    const std::size_t length = held_[2] | (static_cast<std::size_t>(held_[3]) << 8);
    const bool crc = (held_[4] & kControlCrc) != 0;
    bool bad = !LengthPossible(length, crc);
    if (!bad) {
      if (held_.size() < length) return false;
      const std::span<const std::uint8_t> packet(held_.data(), length);
      if (CheckMatches(packet)) {
        const std::vector<std::uint8_t> good(packet.begin(), packet.end());
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(length));
        if (onPacket(good)) return true;
        continue;
      }
      bad = true;
    }
    ++bad_;
    held_.erase(held_.begin());  // search again from the byte after this SOM
  }
}

}  // namespace kavro::osdp
