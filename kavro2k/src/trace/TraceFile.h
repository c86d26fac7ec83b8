// The library's trace of a program's ports: every frame sent and received, every open,
// reconnect and close, and every failure with its reason, in pcapng that Wireshark and
// kavro2k-ports read (common/trace/Pcapng.h has the layout).
//
// Each record is written whole by one write as it comes, and nothing is held back between
// calls, so a program killed at any moment leaves a file that reads whole up to its last
// record. The file is capped: a record that would take it past the cap first moves it to
// FILE.1 (one older file is kept) and starts FILE again with its section header and every
// interface opened so far, under the same numbers.
//
// What a trace holds is what crossed the line (card numbers among it) and the reasons in
// words; nothing here takes a key. Not thread-safe: the library's calls, which hold one
// lock, are its only callers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/trace/Pcapng.h"
#include "trace/TraceSink.h"

namespace kavro::k2k::trace {

using kavro::trace::Direction;
using kavro::trace::Protocol;

class TraceFile {
 public:
  static constexpr std::uint64_t kDefaultSizeCap = 50ull * 1024 * 1024;

  using Interface = std::uint32_t;

  // The trace at `path` (OpenFileSink); null with `problem` set when it is refused.
  static std::unique_ptr<TraceFile> Open(const std::string& path, std::string& problem,
                                         std::uint64_t sizeCap = kDefaultSizeCap);
  // Over any sink; writes the section header at once.
  TraceFile(std::unique_ptr<TraceSink> sink, std::uint64_t sizeCap);

  // A port opened: its interface, named `name` ("COM3"), described by what it resolved to
  // and its line settings.
  Interface OpenInterface(std::string_view name, std::string_view description);
  // A frame as the protocol's scanner cut it.
  void Frame(Interface interface, Direction direction, Protocol protocol,
             std::span<const std::uint8_t> bytes, std::uint64_t timeUs);
  // Bytes that formed no frame (line noise, a frame given up).
  void Unframed(Interface interface, Direction direction, Protocol protocol,
                std::span<const std::uint8_t> bytes, std::uint64_t timeUs);
  // An event or a reason, in words: "opened /dev/ttyUSB0 at 9600 8N1", "no answer: ...".
  void Note(Interface interface, std::string_view comment, std::uint64_t timeUs);

  // Once a write has failed the trace stops (the program goes on); this says why.
  bool failed() const { return !problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  void Write(const std::vector<std::uint8_t>& block, bool packet);
  bool WriteWhole(const std::vector<std::uint8_t>& block);
  bool StartSection();

  std::unique_ptr<TraceSink> sink_;
  std::uint64_t sizeCap_;
  std::uint64_t size_ = 0;  // of the current file
  std::uint64_t packetsInFile_ = 0;
  std::vector<std::vector<std::uint8_t>> interfaces_;  // their blocks, to write again
  std::string problem_;
};

// Microseconds since 1970 by the system's clock, as the records' times are.
std::uint64_t TraceTimeNow();

}  // namespace kavro::k2k::trace
