// Reads a pcapng file record by record: any byte order, any number of sections, the
// blocks it does not know skipped. Damage (a block cut short, lengths that disagree, a
// length no trace block has, an option that runs past its block) ends the reading with a
// message that says what and where; every record before it has been handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/trace/Pcapng.h"

namespace kavro::trace {

struct TraceInterface {
  std::string name;
  std::string description;
  std::uint16_t linkType = 0;
  // Time units per second as the interface's if_tsresol gives them.
  std::uint8_t timeResolution = 6;  // as the option's byte: bit 7 for powers of 2
};

struct TraceRecord {
  std::size_t section = 0;      // counted from 0, in the order the file has them
  std::uint32_t interface = 0;  // index into the section's interfaces
  std::uint64_t timeUs = 0;
  Direction direction = Direction::Unknown;
  std::vector<std::uint8_t> bytes;  // the packet as captured (the pseudo-header first)
  std::string comment;              // the opt_comment options, one per line
};

// The longest block a trace may have; Wireshark takes no packet longer than 256 KiB.
inline constexpr std::uint32_t kMaxBlockSize = 16 * 1024 * 1024;

class PcapngReader {
 public:
  // `file` stays the caller's and must outlive the reader.
  explicit PcapngReader(std::span<const std::uint8_t> file) : file_(file) {}

  // The next packet; nullopt at the end of the file, or at damage (problem() says what).
  std::optional<TraceRecord> Next();

  // "" after a whole file; else what was wrong, with its offset.
  const std::string& problem() const { return problem_; }
  // The interfaces of the section being read.
  const std::vector<TraceInterface>& interfaces() const { return interfaces_; }
  // Blocks of a type this reader does not know, skipped so far.
  std::size_t skippedBlocks() const { return skipped_; }

 private:
  // Reads one block at at_; false at the end or on damage.
  bool ReadBlock(std::optional<TraceRecord>& record);
  bool ReadSectionHeader(std::size_t length);
  bool ReadInterface(std::span<const std::uint8_t> body);
  bool ReadPacket(std::span<const std::uint8_t> body, std::optional<TraceRecord>& record);
  bool Fail(std::string problem);
  std::uint16_t U16(std::span<const std::uint8_t> bytes, std::size_t at) const;
  std::uint32_t U32(std::span<const std::uint8_t> bytes, std::size_t at) const;

  std::span<const std::uint8_t> file_;
  std::size_t at_ = 0;
  std::size_t blockStart_ = 0;
  bool bigEndian_ = false;
  bool inSection_ = false;
  std::size_t section_ = 0;
  std::vector<TraceInterface> interfaces_;
  std::size_t skipped_ = 0;
  std::string problem_;
};

// Microseconds from a timestamp in the interface's units; saturates instead of wrapping.
std::uint64_t ToMicroseconds(std::uint64_t timestamp, std::uint8_t timeResolution);

}  // namespace kavro::trace
