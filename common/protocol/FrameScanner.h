// Finds good frames in the bytes that come from the line, for both ends. A
// frame that turns out bad (damaged, or a length its bytes do not bear out)
// is searched again from the byte after its start marker, so it cannot swallow
// the start of a good frame that follows it. A frame that cannot be completed
// because the line went quiet is given up with Abandon, which searches its
// bytes again the same way: a stray start marker or a cut frame in front of a
// good one costs nothing but the wait for the line to go quiet.
#ifndef KAVRO_PROTOCOL_FRAME_SCANNER_H
#define KAVRO_PROTOCOL_FRAME_SCANNER_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/protocol/Frame.h"

namespace kavro::protocol {

class FrameScanner {
 public:
  // Takes in `byte` and calls `onFrame(frame)` for each good frame it
  // completes; stops and returns true as soon as `onFrame` returns true.
  template <typename OnFrame>
  bool Push(std::uint8_t byte, OnFrame&& onFrame) {
    if (held_ == 0 && byte != kStartMarker) return false;
    bytes_[held_++] = byte;
    switch (decoder_.Push(byte)) {
      case FrameDecoder::Result::NeedMore:
        return false;
      case FrameDecoder::Result::Complete:
        held_ = 0;
        return onFrame(decoder_.frame());
      case FrameDecoder::Result::Bad:
        break;
    }
    return Rescan(onFrame);
  }

  // True while a frame has been started (its start marker at least) and not finished.
  bool inFrame() const { return held_ != 0; }

  // Gives up the frame in progress and searches its bytes again from the one
  // after its start marker; as Push for what it finds.
  template <typename OnFrame>
  bool Abandon(OnFrame&& onFrame) {
    if (held_ == 0) return false;
    decoder_.Reset();
    return Rescan(onFrame);
  }

  // Forgets everything held.
  void Clear() {
    decoder_.Reset();
    held_ = 0;
  }

 private:
  template <typename OnFrame>
  bool Rescan(OnFrame& onFrame) {
    const std::array<std::uint8_t, kMaxFrame> again = bytes_;
    const std::size_t count = held_;
    held_ = 0;
    for (std::size_t i = 1; i < count; ++i) {
      if (Push(again[i], onFrame)) return true;
    }
    return false;
  }

  FrameDecoder decoder_;
  std::array<std::uint8_t, kMaxFrame> bytes_{};
  std::size_t held_ = 0;  // bytes of the frame in progress, from its start marker
};

}  // namespace kavro::protocol

#endif  // KAVRO_PROTOCOL_FRAME_SCANNER_H
