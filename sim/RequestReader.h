// A terminal's ear on the line: finds the good frames in the bytes that come
// in, and ends a frame at a gap longer than the protocol's frame gap, so that
// a request cut short costs that request only. The bytes of a frame that ends
// that way are searched again from the next start marker: a request that came
// right behind a cut one is still heard, one frame gap late.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/protocol/FrameScanner.h"
#include "common/protocol/Timing.h"

namespace kavro::sim {

class RequestReader {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The line's speed sets the frame gap; 0 (not known) gives the shortest gap.
  void SetSpeed(std::uint32_t speed) { gap_ = protocol::FrameGap(speed); }

  // Takes a byte that came in at `now`; calls `onFrame(frame)` for each good frame.
  template <typename OnFrame>
  void Push(std::uint8_t byte, TimePoint now, OnFrame&& onFrame) {
    Expire(now, onFrame);
    last_ = now;
    scanner_.Push(byte, [&](const protocol::Frame& frame) {
      onFrame(frame);
      return false;
    });
  }

  bool inFrame() const { return scanner_.inFrame(); }

  // When the frame in progress, if any, will have timed out.
  std::optional<TimePoint> Deadline() const {
    if (!scanner_.inFrame()) return std::nullopt;
    return last_ + gap_;
  }

  // Ends the frame in progress if its gap has passed by `now`.
  template <typename OnFrame>
  void Expire(TimePoint now, OnFrame&& onFrame) {
    // Frames found in the bytes of an abandoned one may themselves be left unfinished:
    // they have had the same gap, so they end too.
    while (scanner_.inFrame() && now - last_ >= gap_) {
      scanner_.Abandon([&](const protocol::Frame& frame) {
        onFrame(frame);
        return false;
      });
    }
  }

  void Clear() { scanner_.Clear(); }

 private:
  protocol::FrameScanner scanner_;
  TimePoint last_{};
  std::chrono::microseconds gap_ = protocol::kMinFrameGap;
};

}  // namespace kavro::sim
