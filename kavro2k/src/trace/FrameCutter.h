// Cuts the bytes of one direction of a line into frames by the protocol's framing (start
// marker and length), whatever their check characters say, so that a damaged frame is still
// traced as the frame it was meant to be and a reader marks its check bad. Bytes that start
// no frame, or a frame whose length cannot be, come out as bytes that formed no frame.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/trace/Pcapng.h"

namespace kavro::k2k::trace {

class FrameCutter {
 public:
  // `framed` is true for a frame, false for bytes that formed none.
  using Emit = std::function<void(std::span<const std::uint8_t> bytes, bool framed)>;

  explicit FrameCutter(kavro::trace::Protocol protocol) : protocol_(protocol) {}

  // Takes bytes as they came and emits every frame they complete.
  void Take(std::span<const std::uint8_t> bytes, const Emit& emit);
  // The line is done with for now: what is held (a frame cut short, noise) is emitted as
  // bytes that formed no frame, so nothing waits for a later call.
  void Flush(const Emit& emit);

 private:
  // The size of the frame starting at held_[0] once enough of it is there: 0 while not yet
  // known, SIZE_MAX when it is no frame.
  std::size_t FrameSize() const;
  void EmitNoise(std::size_t count, const Emit& emit);

  kavro::trace::Protocol protocol_;
  std::vector<std::uint8_t> held_;
  std::size_t noise_ = 0;  // bytes at the front of held_ known to start no frame
};

}  // namespace kavro::k2k::trace
