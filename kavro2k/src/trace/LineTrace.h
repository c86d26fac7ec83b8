// The trace of one port as the line's observer: every request and every byte read for its
// reply, cut into frames as the protocol frames them, each open, reconnect, loss and close
// with its reason, written as they come into each trace file the port is traced in (the
// program's KAVRO2K_TRACE, the COM number's lasting trace). What it is given is what was on
// the wire: an OSDP secure channel's packets as encrypted, never a key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LineObserver.h"
#include "trace/FrameCutter.h"
#include "trace/TraceFile.h"

namespace kavro::k2k::trace {

class LineTrace final : public LineObserver {
 public:
  // The port `name` ("COM3"), `description` what it resolved to and its line settings; an
  // interface of its own in each of `files`, which must outlive this.
  LineTrace(std::vector<TraceFile*> files, std::string_view name, std::string_view description,
            Protocol protocol);

  void Sent(std::span<const std::uint8_t> bytes, Clock::time_point at) override;
  void Received(std::span<const std::uint8_t> bytes, Clock::time_point at) override;
  void ExchangeEnded(Clock::time_point at) override;
  void Changed(LineChange change, std::string_view reason, Clock::time_point at) override;

  // A note of the library's own ("not opened: ..."), now.
  void Note(std::string_view text);

 private:
  std::uint64_t TimeUs(Clock::time_point at) const;
  void Write(Direction direction, std::span<const std::uint8_t> bytes, bool framed,
             std::uint64_t timeUs);

  struct Target {
    TraceFile* file;
    TraceFile::Interface interface;
  };
  std::vector<Target> targets_;
  Protocol protocol_;
  FrameCutter received_;
  Clock::time_point lastReceived_{};
  // The trace's times are the system's, the line's the steady clock's.
  std::int64_t offsetUs_;
};

// The words a change of the port is traced with.
std::string ChangeText(LineChange change, std::string_view reason);

}  // namespace kavro::k2k::trace
