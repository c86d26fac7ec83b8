// The line as a wire protocol's session sees it: a port, the way to open one
// (PortDescription.h), and the clock the session keeps time by. One port implementation per
// platform (termios, Win32). The Kavro session and the OSDP panel reach the
// line and the time only through these, so their tests put a line model with a
// clock of its own in their place.
//
// Contract of a port:
// - Every call returns by its deadline (a time of the session's clock).
// - Write takes all of the bytes or reports why not; Drain waits until they
//   have left for the line. With direction control (PortOptions), the port
//   drives the line from the start of Write to the end of Drain and lets go of
//   it afterwards.
// - Read returns as soon as at least one byte is there, with all that are there
//   (up to the buffer's size); it does not wait for more.
// - FlushInput drops whatever has come in and not been read.
// - A device that has gone away (the adapter pulled, the simulator ended) is
//   reported as Gone, distinct from a Timeout, so the session can close it and
//   try to open it again later.
#ifndef KAVRO2K_SERIAL_PORT_H
#define KAVRO2K_SERIAL_PORT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "PortDescription.h"

namespace kavro::k2k {

using Clock = std::chrono::steady_clock;

enum class IoResult { Ok, Timeout, Gone };
enum class OpenResult { Ok, Missing, Busy, Failed };

// Who switches an RS-485 line between sending and receiving.
enum class Direction {
  Adapter,  // the adapter does it by itself (or the line is RS-232): nothing to do
  Rts,      // RTS high while sending: the kernel's RS-485 mode where the driver has it,
            // else RTS raised around each write; RTS_CONTROL_TOGGLE on Windows
};

struct PortOptions {
  std::uint32_t speed = 9600;  // bit/s, 8N1, raw, no flow control
  Direction direction = Direction::Adapter;
};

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
  // How much later than a local line a reply comes through this port, and how much longer a
  // pause inside it may be (a serial device server's network); said when the port is opened.
  virtual std::chrono::microseconds replyAllowance() const { return {}; }
};

struct OpenOutcome {
  OpenOutcome(std::unique_ptr<SerialPort> opened = nullptr, OpenResult outcome = OpenResult::Failed,
              std::string why = {})
      : port(std::move(opened)), result(outcome), reason(std::move(why)) {}

  std::unique_ptr<SerialPort> port;  // set when result is Ok
  OpenResult result = OpenResult::Failed;
  // Unless Ok: why, in words, made where the failure was seen ("held by another program:
  // process 4242 (minicom)", "TLS: ..."). Never a key.
  std::string reason;
};

// Opening a port (for a network port: the name looked up, the connection, TLS, the line's
// settings confirmed) takes at most this long, or fails.
inline constexpr std::chrono::milliseconds kOpenLimit{1500};

// Opens the port a description names, by `deadline` (a time of the opener's clock). A speed
// the device cannot take exactly (within the 2 % a UART tolerates) is Failed, never quietly
// another speed.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  virtual OpenOutcome Open(const PortDescription& port, const PortOptions& options,
                           Clock::time_point deadline) = 0;
};

// The time a session keeps: the system's steady clock, or a test's.
class LineClock {
 public:
  virtual ~LineClock() = default;
  virtual Clock::time_point Now() = 0;
  // Returns at `when` (at once when it has passed).
  virtual void SleepUntil(Clock::time_point when) = 0;
};

// The platform's serial device `device`, for this process alone, keeping time by `clock`.
// `options.speed` must be one IsSupportedSpeed accepts.
OpenOutcome OpenSerialPort(const SerialDevice& device, const PortOptions& options,
                           LineClock& clock);
PortOpener& SystemPorts();
LineClock& SystemClock();

// Every standard speed from 300 to 115200 bit/s.
constexpr bool IsSupportedSpeed(std::int64_t speed) {
  switch (speed) {
    case 300:
    case 600:
    case 1200:
    case 2400:
    case 4800:
    case 9600:
    case 14400:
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
