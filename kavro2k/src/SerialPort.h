// The serial line as the protocol code sees it. One implementation per
// platform (termios, Win32); the protocol code never touches the OS itself.
//
// Contract: every call returns by its deadline. Write takes all bytes or
// reports why not; Read returns as soon as at least one byte is there. A
// device that has gone away (the adapter pulled, the simulator ended) is
// reported as Gone, distinct from a Timeout, so the caller can close it and
// try to reopen it later.
#ifndef KAVRO2K_SERIAL_PORT_H
#define KAVRO2K_SERIAL_PORT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kavro::k2k {

using Clock = std::chrono::steady_clock;

enum class IoResult { Ok, Timeout, Gone };
enum class OpenResult { Ok, Missing, Busy, Failed };

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Sends all of `bytes` (Ok) unless the deadline passes first or the device is gone.
  virtual IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) = 0;
  // Waits until what was written has left for the line.
  virtual IoResult Drain(Clock::time_point deadline) = 0;
  // Waits for input until the deadline; on Ok, `got` (> 0) bytes are in `buffer`.
  virtual IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                        std::size_t& got) = 0;
  // Drops whatever has come in and not been read.
  virtual IoResult FlushInput() = 0;
};

struct OpenOutcome {
  std::unique_ptr<SerialPort> port;  // set when result is Ok
  OpenResult result = OpenResult::Failed;
};

// Opens COM port `number` (1..255) at `speed` bit/s, 8N1, raw, no flow control,
// for this process alone. `speed` must be one IsSupportedSpeed accepts.
OpenOutcome OpenSerialPort(int number, std::uint32_t speed);

constexpr bool IsSupportedSpeed(std::int64_t speed) {
  switch (speed) {
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 19200:
    case 38400:
    case 57600:
    case 115200:
      return true;
    default:
      return false;
  }
}

}  // namespace kavro::k2k

#endif  // KAVRO2K_SERIAL_PORT_H
