// How long things take on the line, for both ends. A byte is 10 bits on the
// wire (start, 8 data, stop). A terminal may start its reply up to the reply
// window after the request's last byte; USB adapters add their own latency
// each way. kavro2k/PROTOCOL.md ("Timing") tells the whole story.
#ifndef KAVRO_PROTOCOL_TIMING_H
#define KAVRO_PROTOCOL_TIMING_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "common/protocol/Commands.h"
#include "common/protocol/EventRecord.h"
#include "common/protocol/Frame.h"

namespace kavro::protocol {

inline constexpr unsigned kBitsPerByte = 10;

// How long after the request's last byte a terminal may start its reply, unless the
// line's settings give more.
inline constexpr std::chrono::microseconds kDefaultReplyWindow{150'000};
// What a USB serial adapter may add, each way, before bytes reach the wire or the host.
inline constexpr std::chrono::microseconds kAdapterLatency{16'000};
// A frame ends at a gap longer than kFrameGapBytes character times, and never at
// one shorter than kMinFrameGap (at high speeds a few character times are less than
// an operating system's or an adapter's jitter).
inline constexpr std::size_t kFrameGapBytes = 4;
inline constexpr std::chrono::microseconds kMinFrameGap{20'000};

// Wire time of `bytes` bytes at `speed` bit/s, rounded up to the microsecond.
// A speed of 0 gives 0.
constexpr std::chrono::microseconds WireTime(std::size_t bytes, std::uint32_t speed) {
  if (speed == 0) return std::chrono::microseconds{0};
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * kBitsPerByte;
  return std::chrono::microseconds{
      static_cast<std::int64_t>((bits * 1'000'000 + speed - 1) / speed)};
}

// The longest silence inside a frame: a longer one ends (cuts) the frame.
constexpr std::chrono::microseconds FrameGap(std::uint32_t speed) {
  return std::max(WireTime(kFrameGapBytes, speed), kMinFrameGap);
}

// Size of the longest reply `request` can get: an EVENT (7 + 22 bytes) for a
// poll, a RESET ACK (7 + 1) for a RESET, an ACK or NAK (7 bytes) for anything else.
constexpr std::size_t LongestReplySize(const Frame& request) {
  if (request.isReset()) return kMinFrame + 1;
  if (request.code == kPollCommand) return kMinFrame + kEventRecordSize;
  return kMinFrame;
}

// How long the host waits, once the request is on the line, for the complete
// reply: the adapter's latency out, the reply window, the longest reply's wire
// time and the adapter's latency back.
constexpr std::chrono::microseconds ReplyTimeout(const Frame& request, std::uint32_t speed,
                                                 std::chrono::microseconds window) {
  return kAdapterLatency + window + WireTime(LongestReplySize(request), speed) + kAdapterLatency;
}

}  // namespace kavro::protocol

#endif  // KAVRO_PROTOCOL_TIMING_H
