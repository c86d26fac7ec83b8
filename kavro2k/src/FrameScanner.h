// Finds good frames in the bytes that come from the line. A frame that turns
// out bad (cut short, damaged) is searched again from the byte after its start
// marker, so it cannot swallow the start of a good frame that follows it.
#ifndef KAVRO2K_FRAME_SCANNER_H
#define KAVRO2K_FRAME_SCANNER_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/Frame.h"

namespace kavro::k2k {

class FrameScanner {
 public:
  // Takes in `byte` and calls `onFrame(frame)` for each good frame it
  // completes; stops and returns true as soon as `onFrame` returns true.
  template <typename OnFrame>
  bool Push(std::uint8_t byte, OnFrame&& onFrame) {
    if (held_ == 0 && byte != protocol::kStartMarker) return false;
    bytes_[held_++] = byte;
    switch (decoder_.Push(byte)) {
      case protocol::FrameDecoder::Result::NeedMore:
        return false;
      case protocol::FrameDecoder::Result::Complete:
        held_ = 0;
        return onFrame(decoder_.frame());
      case protocol::FrameDecoder::Result::Bad:
        break;
    }
    const std::array<std::uint8_t, protocol::kMaxFrame> again = bytes_;
    const std::size_t count = held_;
    held_ = 0;
    for (std::size_t i = 1; i < count; ++i) {
      if (Push(again[i], onFrame)) return true;
    }
    return false;
  }

 private:
  protocol::FrameDecoder decoder_;
  std::array<std::uint8_t, protocol::kMaxFrame> bytes_{};
  std::size_t held_ = 0;  // bytes of the frame in progress, from its start marker
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_FRAME_SCANNER_H
