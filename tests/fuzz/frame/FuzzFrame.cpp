// Feeds arbitrary line bytes to the frame decoder. Every frame it completes
// must be one the encoder can write back byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/protocol/Frame.h"

using namespace kavro::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FrameDecoder decoder;
  std::array<std::uint8_t, kMaxFrame> recent{};  // the bytes of the frame being taken in
  std::size_t taken = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!decoder.inFrame()) taken = 0;
    if (taken < recent.size()) recent[taken++] = data[i];
    const FrameDecoder::Result result = decoder.Push(data[i]);
    if (result != FrameDecoder::Result::Complete) continue;
    const Frame& frame = decoder.frame();
    if (frame.length > kMaxData || !ControlIsValid(frame.control)) std::abort();
    std::array<std::uint8_t, kMaxFrame> out{};
    const std::size_t n = EncodeFrame(frame, out);
    if (n != taken || std::memcmp(out.data(), recent.data(), n) != 0) std::abort();
  }
  return 0;
}
