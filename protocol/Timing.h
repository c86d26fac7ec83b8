// How long things take on the line, for both ends: a byte is 10 bits on the
// wire (start, 8 data, stop), and a terminal is allowed 50 ms to turn round
// between the end of a request and the start of its reply.
#ifndef KAVRO_PROTOCOL_TIMING_H
#define KAVRO_PROTOCOL_TIMING_H

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "protocol/Frame.h"

namespace kavro::protocol {

inline constexpr unsigned kBitsPerByte = 10;
inline constexpr std::chrono::microseconds kTurnaround{50'000};

// Wire time of `bytes` bytes at `speed` bit/s, rounded up to the microsecond.
// A speed of 0 gives 0.
constexpr std::chrono::microseconds WireTime(std::size_t bytes, std::uint32_t speed) {
  if (speed == 0) return std::chrono::microseconds{0};
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * kBitsPerByte;
  return std::chrono::microseconds{
      static_cast<std::int64_t>((bits * 1'000'000 + speed - 1) / speed)};
}

// Size of the longest reply `request` can get: an EVENT (7 + 22 bytes) for a
// poll, an ACK or NAK (7 bytes) for anything else.
constexpr std::size_t LongestReplySize(const Frame& request) {
  if (!request.isReset() && request.code == kPollCommand) return kMinFrame + kEventRecordSize;
  return kMinFrame;
}

// How long the host waits, once the request has been drained to the line, for
// the complete reply: the wire time of the longest reply plus the turnaround.
constexpr std::chrono::microseconds ReplyTimeout(const Frame& request, std::uint32_t speed) {
  return WireTime(LongestReplySize(request), speed) + kTurnaround;
}

}  // namespace kavro::protocol

#endif  // KAVRO_PROTOCOL_TIMING_H
