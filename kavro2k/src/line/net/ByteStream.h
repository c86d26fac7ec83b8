// A connection to a serial device server as the network port sees it: a TCP socket,
// or TLS over one. Every call returns by its deadline.
#ifndef KAVRO2K_BYTE_STREAM_H
#define KAVRO2K_BYTE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "SerialPort.h"

namespace kavro::k2k {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Sends all of `bytes`, in one segment where the connection takes them at once.
  virtual IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;
  // Waits for bytes until the deadline (a deadline that has passed only takes what is
  // there); on Ok, `got` (> 0) bytes are in `buffer`. The peer closing, resetting or
  // vanishing is Gone.
  virtual IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                           std::size_t& got) = 0;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_BYTE_STREAM_H
