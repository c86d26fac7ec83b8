// Finds OSDP packets in the bytes that come from the line. Bytes before a SOM are skipped.
// A candidate whose length is out of range, or whose check character does not match, is
// searched again from the byte after its SOM, so a damaged or cut packet cannot swallow a
// good one behind it (a SOM value inside a packet is only data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/osdp/Packet.h"

namespace kavro::osdp {

class Scanner {
 public:
  // Called with the bytes of each good packet; returning true stops the scan there (the
  // bytes after it stay for the next Push).
  using OnPacket = std::function<bool(std::span<const std::uint8_t>)>;

  // Takes in `bytes`; true when onPacket stopped the scan.
  bool Push(std::span<const std::uint8_t> bytes, const OnPacket& onPacket);
  void Reset() { held_.clear(); }
  // True while a SOM and part of a packet after it are held.
  bool inPacket() const { return !held_.empty(); }

  // Candidates dropped for a length out of range or a check character that did not match.
  std::size_t badPackets() const { return bad_; }

 private:
  // Works through held_; true when onPacket stopped the scan.
  bool Scan(const OnPacket& onPacket);

  std::vector<std::uint8_t> held_;  // from a SOM on
  std::size_t bad_ = 0;
};

}  // namespace kavro::osdp
