/*
 * Cuts a stream of bytes into frames and the noise between them, for either protocol. Take adds to
 * held_, where noise_ counts the leading bytes already known to start no frame, and emits each
 * complete frame with true and the noise before it with false. An unfinished frame waits for more
 * bytes, or for Flush, which emits what is left as noise.
 */
#include "trace/FrameCutter.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "common/osdp/Packet.h"
#include "common/protocol/Frame.h"

namespace kavro::k2k::trace {
namespace {

// Kept apart from 0, which means that more bytes are needed to tell.
constexpr std::size_t kNoFrame = std::numeric_limits<std::size_t>::max();

}  // namespace

std::size_t FrameCutter::FrameSize() const {
  const std::span<const std::uint8_t> frame = std::span(held_).subspan(noise_);
  if (protocol_ == kavro::trace::Protocol::Kavro) {
    if (frame.size() < protocol::kHeaderSize) return 0;
    const std::size_t length = frame[protocol::kHeaderSize - 1];
    return length > protocol::kMaxData ? kNoFrame : protocol::kMinFrame + length;
  }
  if (frame.size() < 4) return 0;
  // Low byte first: 2C 01 gives 300.
  const std::size_t length = frame[2] | (std::size_t{frame[3]} << 8);
  return length < osdp::kMinPacket || length > osdp::kMaxPacket ? kNoFrame : length;
}

void FrameCutter::EmitNoise(std::size_t count, const Emit& emit) {
  if (count == 0) return;
  emit(std::span(held_).first(count), false);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(count));
  noise_ -= std::min(noise_, count);
}

void FrameCutter::Take(std::span<const std::uint8_t> bytes, const Emit& emit) {
  held_.insert(held_.end(), bytes.begin(), bytes.end());
  const std::uint8_t marker =
      protocol_ == kavro::trace::Protocol::Kavro ? protocol::kStartMarker : osdp::kSom;
  for (;;) {
    noise_ = static_cast<std::size_t>(
        std::find(held_.begin() + static_cast<std::ptrdiff_t>(noise_), held_.end(), marker) -
        held_.begin());
    if (noise_ == held_.size()) return;
    const std::size_t size = FrameSize();
    if (size == 0) return;
    if (size == kNoFrame) {
      ++noise_;  // a marker that starts no frame is noise like any other byte
      continue;
    }
    if (held_.size() - noise_ < size) return;
    // Brings noise_ to 0, so the frame now starts held_.
    EmitNoise(noise_, emit);
    emit(std::span(held_).first(size), true);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(size));
  }
}

void FrameCutter::Flush(const Emit& emit) {
  noise_ = held_.size();
  EmitNoise(noise_, emit);
}

}  // namespace kavro::k2k::trace
