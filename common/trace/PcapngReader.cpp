/*
 * Walks a pcapng file held in memory and hands out one TraceRecord per packet block. Next calls
 * ReadBlock until a packet appears or reading stops; ReadBlock checks a block's framing, moves at_
 * past it and passes its body to the reader for its type. Section headers set the byte order and
 * clear the interface list, interface blocks fill that list, and packets look up their time
 * resolution in it, so blocks have to be taken in file order. Any damage goes through Fail, which
 * records the problem and ends the reading for good.
 */
#include "common/trace/PcapngReader.h"

#include <cmath>
#include <limits>
#include <utility>

namespace kavro::trace {
namespace {

constexpr std::size_t kBlockOverhead = 12;  // type, length, trailing length

}  // namespace

// Bit 7 of the resolution picks powers of 2 over powers of 10, and the low 7 bits are the negative
// exponent. For 0x8A, units of 1/1024 s, a timestamp of 1024 gives 1000000.
std::uint64_t ToMicroseconds(std::uint64_t timestamp, std::uint8_t timeResolution) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const unsigned exponent = timeResolution & 0x7F;
  if ((timeResolution & 0x80) != 0) {
    const long double seconds =
        std::ldexp(static_cast<long double>(timestamp), -static_cast<int>(exponent));
    const long double us = seconds * 1e6L;
    // The comparison comes before the cast because converting a floating value too large for the
    // integer type is undefined.
    return us >= static_cast<long double>(kMax) ? kMax : static_cast<std::uint64_t>(us);
  }
  if (exponent >= 6) {
    std::uint64_t divisor = 1;
    // Resolution 9 (nanoseconds) runs the loop three times, so the timestamp is divided by 1000
    // and the remainder dropped.
    for (unsigned i = 6; i < exponent && divisor <= kMax / 10; ++i) divisor *= 10;
    // Past 19 steps the divisor would be 10^20 or more, which 64 bits cannot hold; any 64-bit
    // timestamp divided by it is 0.
    return exponent - 6 > 19 ? 0 : timestamp / divisor;
  }
  std::uint64_t value = timestamp;
  // Coarser units are scaled up: with resolution 3 (milliseconds) a timestamp of 5 becomes 5000.
  // The test before each step keeps the product from wrapping.
  for (unsigned i = exponent; i < 6; ++i) {
    if (value > kMax / 10) return kMax;
    value *= 10;
  }
  return value;
}

// Does no bounds check: callers make sure that at + 1 lies inside `bytes`. The bytes 01 02 read as
// 0x0102 in a big-endian section and 0x0201 in a little-endian one.
std::uint16_t PcapngReader::U16(std::span<const std::uint8_t> bytes, std::size_t at) const {
  return bigEndian_ ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1])
                    : static_cast<std::uint16_t>(bytes[at + 1] << 8 | bytes[at]);
}

std::uint32_t PcapngReader::U32(std::span<const std::uint8_t> bytes, std::size_t at) const {
  const std::uint32_t high = bigEndian_ ? U16(bytes, at) : U16(bytes, at + 2);
  const std::uint32_t low = bigEndian_ ? U16(bytes, at + 2) : U16(bytes, at);
  return high << 16 | low;
}

bool PcapngReader::Fail(std::string problem) {
  problem_ = "block at offset " + std::to_string(blockStart_) + ": " + std::move(problem);
  // With at_ at the end, each later ReadBlock returns false at once, so the first problem is the
  // one that stays.
  at_ = file_.size();
  return false;
}

std::optional<TraceRecord> PcapngReader::Next() {
  std::optional<TraceRecord> record;
  // ReadBlock returns true without a record for headers, interfaces and skipped blocks, hence the
  // loop.
  while (!record && ReadBlock(record)) {
  }
  return record;
}

bool PcapngReader::ReadBlock(std::optional<TraceRecord>& record) {
  if (at_ >= file_.size()) return false;
  blockStart_ = at_;
  const std::size_t left = file_.size() - at_;
  if (left < 8)
    return Fail("the file ends inside a block's header (" + std::to_string(left) +
                " bytes left): it was cut short");
  const auto header = file_.subspan(at_, 8);
  // Compared byte by byte because the byte order is not known yet; this type reads the same in
  // both orders.
  const bool sectionHeader =
      header[0] == 0x0A && header[1] == 0x0D && header[2] == 0x0D && header[3] == 0x0A;
  if (!inSection_ && !sectionHeader) {
    return Fail(at_ == 0 ? "not a pcapng file: it does not start with a section header block"
                         : "no section header block before this block");
  }
  if (sectionHeader) {
    if (left < 12) return Fail("the file ends inside a section header: it was cut short");
    const auto magic = file_.subspan(at_ + 8, 4);
    // The magic has to be read before the length, because it decides how the length's bytes are
    // put together. A later section may switch the order.
    if (magic[0] == 0x1A && magic[1] == 0x2B && magic[2] == 0x3C && magic[3] == 0x4D) {
      bigEndian_ = true;
    } else if (magic[0] == 0x4D && magic[1] == 0x3C && magic[2] == 0x2B && magic[3] == 0x1A) {
      bigEndian_ = false;
    } else {
      return Fail("a section header without the byte-order magic: not a pcapng file, or damaged");
    }
  }
  const std::uint32_t type = U32(header, 0);
  const std::uint32_t length = U32(header, 4);
  if (length < kBlockOverhead || length % 4 != 0) {
    return Fail("a length of " + std::to_string(length) +
                " bytes, which no block has (at least 12, a multiple of 4)");
  }
  if (length > kMaxBlockSize) {
    return Fail("a length of " + std::to_string(length) +
                " bytes, more than a trace block holds (" + std::to_string(kMaxBlockSize) + ")");
  }
  if (length > left) {
    return Fail("the block of " + std::to_string(length) + " bytes is cut short (" +
                std::to_string(left) + " bytes left): the file ends inside it");
  }
  const auto whole = file_.subspan(at_, length);
  // The length stands at both ends of a block; a mismatch means that the next block's start cannot
  // be relied on.
  const std::uint32_t trailing = U32(whole, length - 4);
  if (trailing != length) {
    return Fail("its length says " + std::to_string(length) + " bytes and its end says " +
                std::to_string(trailing));
  }
  const auto body = whole.subspan(8, length - kBlockOverhead);
  // Moved on before the body is read, so that Fail in one of the readers below can still override
  // it. Offsets of this block come from blockStart_ from here on.
  at_ += length;
  switch (type) {
    case block::kSectionHeader:
      return ReadSectionHeader(length);
    case block::kInterface:
      return ReadInterface(body);
    case block::kEnhancedPacket:
      return ReadPacket(body, record);
    default:
      ++skipped_;
      return true;
  }
}

bool PcapngReader::ReadSectionHeader(std::size_t length) {
  // 28 is the 12 bytes of overhead plus the magic (4), the version (4) and the section length (8).
  if (length < 28)
    return Fail("a section header of " + std::to_string(length) + " bytes, too short");
  const auto body = file_.subspan(blockStart_ + 8, length - kBlockOverhead);
  const std::uint16_t major = U16(body, 4);
  if (major != 1) {
    return Fail("a section of pcapng version " + std::to_string(major) + "." +
                std::to_string(U16(body, 6)) + ", which this reader does not know");
  }
  // The first section keeps number 0; only later ones count up.
  if (inSection_) ++section_;
  inSection_ = true;
  // Interface numbers start again at 0 in each section, so packets must not find the last
  // section's entries.
  interfaces_.clear();
  return true;
}

namespace {

// Walks the options from `at` in `body`; calls `take(code, value)` for each. "" or what was
// wrong.
template <typename Read16, typename Take>
std::string ForEachOption(std::span<const std::uint8_t> body, std::size_t at, Read16 read16,
                          Take take) {
  // Running out of body without an end option is accepted as a normal end.
  while (at < body.size()) {
    if (body.size() - at < 4) return "an option header runs past the end of its block";
    const std::uint16_t code = read16(body, at);
    const std::uint16_t size = read16(body, at + 2);
    at += 4;
    if (code == option::kEnd) return {};
    // Values are padded to 4 bytes: a size of 5 takes 8, and the padding has to fit in the block
    // too. `take` sees only the 5.
    const std::size_t padded = (static_cast<std::size_t>(size) + 3) / 4 * 4;
    if (padded > body.size() - at) {
      return "option " + std::to_string(code) + " of " + std::to_string(size) +
             " bytes runs past the end of its block";
    }
    take(code, body.subspan(at, size));
    at += padded;
  }
  return {};
}

std::string Text(std::span<const std::uint8_t> value) {
  return std::string(value.begin(), value.end());
}

}  // namespace

bool PcapngReader::ReadInterface(std::span<const std::uint8_t> body) {
  if (body.size() < 8) return Fail("an interface block too short for its fields");
  TraceInterface interface;
  interface.linkType = U16(body, 0);
  const auto read16 = [this](std::span<const std::uint8_t> b, std::size_t at) {
    return U16(b, at);
  };
  const std::string problem =
      ForEachOption(body, 8, read16, [&](std::uint16_t code, std::span<const std::uint8_t> value) {
        if (code == option::kIfName) interface.name = Text(value);
        if (code == option::kIfDescription) interface.description = Text(value);
        // A value of any other size is ignored, which leaves the default of 6, microseconds.
        if (code == option::kIfTimeResolution && value.size() == 1) {
          interface.timeResolution = value[0];
        }
      });
  if (!problem.empty()) return Fail(problem);
  // The number is the index this interface is about to get. It also means that no interface has an
  // empty name.
  if (interface.name.empty()) interface.name = "interface " + std::to_string(interfaces_.size());
  interfaces_.push_back(std::move(interface));
  return true;
}

bool PcapngReader::ReadPacket(std::span<const std::uint8_t> body,
                              std::optional<TraceRecord>& record) {
  // The 20 bytes are the interface, the timestamp's two halves, the captured length and the
  // original length; the last is not used.
  if (body.size() < 20) return Fail("a packet block too short for its fields");
  TraceRecord packet;
  packet.section = section_;
  packet.interface = U32(body, 0);
  // Guards the lookup of the time resolution below.
  if (packet.interface >= interfaces_.size()) {
    return Fail("a packet of interface " + std::to_string(packet.interface) +
                ", and the section has " + std::to_string(interfaces_.size()) + " interfaces");
  }
  // The high half comes first in either byte order; only the bytes within each half swap.
  const std::uint64_t timestamp = static_cast<std::uint64_t>(U32(body, 4)) << 32 | U32(body, 8);
  packet.timeUs = ToMicroseconds(timestamp, interfaces_[packet.interface].timeResolution);
  const std::uint32_t captured = U32(body, 12);
  const std::size_t padded = (static_cast<std::size_t>(captured) + 3) / 4 * 4;
  if (padded > body.size() - 20) {
    return Fail("a packet of " + std::to_string(captured) + " bytes in a block with room for " +
                std::to_string(body.size() - 20));
  }
  const auto data = body.subspan(20, captured);
  packet.bytes.assign(data.begin(), data.end());
  const auto read16 = [this](std::span<const std::uint8_t> b, std::size_t at) {
    return U16(b, at);
  };
  const std::string problem = ForEachOption(
      body, 20 + padded, read16, [&](std::uint16_t code, std::span<const std::uint8_t> value) {
        if (code == option::kComment) {
          if (!packet.comment.empty()) packet.comment += '\n';
          packet.comment += Text(value);
        }
        if (code == option::kEpbFlags && value.size() == 4) {
          packet.direction = static_cast<Direction>(U32(value, 0) & 0x3);
        }
      });
  if (!problem.empty()) return Fail(problem);
  // Set only once the options have parsed too, so a damaged packet is never handed out in part.
  record = std::move(packet);
  return true;
}

}  // namespace kavro::trace
