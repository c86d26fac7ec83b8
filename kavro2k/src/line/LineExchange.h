// One exchange on a line, the same for both protocols: the line left quiet, stale input
// flushed, the request written and drained, then the reply read until it is complete, its
// wait has passed, or a reply begun falls quiet for good. What a reply is, and when a pause
// ends one unfinished, is the protocol's (ReplyScanner); the times it waits are the
// protocol's too (ExchangeTimes), and the port adds its own allowance to them.
//
// The deadline is the call's, taken once when the call starts: no wait here goes past it
// (the quiet time, the write, the drain, every read), and bytes that keep coming in never
// extend it. Every byte sent and read passes through here once, for the line's observer.
#ifndef KAVRO2K_LINE_EXCHANGE_H
#define KAVRO2K_LINE_EXCHANGE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "LineObserver.h"
#include "SerialPort.h"

namespace kavro::k2k {

// Slack for the driver and an adapter's latency while a request leaves: writing and
// draining a request may take its wire time and this.
inline constexpr std::chrono::microseconds kSendAllowance{50'000};

// What a protocol makes of the bytes that come back while it waits for a reply.
class ReplyScanner {
 public:
  virtual ~ReplyScanner() = default;
  // Takes bytes as they were read; true once they hold the reply awaited.
  virtual bool Take(std::span<const std::uint8_t> bytes) = 0;
  // While a reply is begun and not finished: the pause after its last byte that leaves it
  // unfinished for good. Nothing when no such rule holds now.
  virtual std::optional<std::chrono::microseconds> gap() const { return std::nullopt; }
  // The line fell quiet (for that gap, or until the wait's end) with a reply unfinished:
  // its bytes are given up; true when what they hold yields the reply awaited.
  virtual bool GiveUpUnfinished() { return false; }
  // With no reply by the wait's end: whether anything came back that a device sent (not
  // the line's echo of a request), which makes the exchange Bad rather than NoResponse.
  virtual bool heard() const = 0;
};

// A request's times, by its protocol's rules.
struct ExchangeTimes {
  // The line stays quiet for this long since it was last busy before the request goes.
  std::chrono::microseconds quiet{0};
  // The complete reply may take this long once the request is on the line.
  std::chrono::microseconds replyWait{0};
};

enum class Exchanged {
  Reply,       // the scanner took its reply
  NoResponse,  // nothing a device sent came back in time
  Bad,         // something came back, no reply; or the line did not take the request
  Gone,        // the device has gone
};

class LineExchange {
 public:
  explicit LineExchange(LineClock& clock, LineObserver& observer = NoLineObserver())
      : clock_(clock), observer_(observer) {}

  // The line was opened: its quiet time counts from now.
  void Opened() { lastBusy_ = clock_.Now(); }

  // Sends `request` on `port` at `speed` and waits for its reply by `times` and the port's
  // allowance, never past `deadline`.
  Exchanged Run(SerialPort& port, std::uint32_t speed, std::span<const std::uint8_t> request,
                const ExchangeTimes& times, ReplyScanner& scanner, Clock::time_point deadline);

 private:
  Exchanged Exchange(SerialPort& port, std::uint32_t speed, std::span<const std::uint8_t> request,
                     const ExchangeTimes& times, ReplyScanner& scanner, Clock::time_point deadline);
  // Writes and drains the request; `onTheLine`: when all of it is on the line.
  IoResult Send(SerialPort& port, std::uint32_t speed, std::span<const std::uint8_t> request,
                Clock::time_point deadline, Clock::time_point& onTheLine);

  LineClock& clock_;
  LineObserver& observer_;
  Clock::time_point lastBusy_{};  // the line's last known activity
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_LINE_EXCHANGE_H
