// An RS-485 line in memory, with a clock of its own: the host's port at one
// end, the devices at the other (Kavro's FaultyTerminals, or any FarEnd), bytes
// taking their wire time, and the impairments of a real line on demand (late
// replies, a stray start marker, the host's echo, noise, requests cut short,
// damaged or lost replies). Time moves only when the host waits (a read, a
// drain, a sleep), so a test runs in microseconds and the same way every time.
#ifndef KAVRO_TESTS_KAVRO2K_LINE_MODEL_H
#define KAVRO_TESTS_KAVRO2K_LINE_MODEL_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "FaultyTerminals.h"
#include "SerialPort.h"

namespace kavro::test {

struct Impairments {
  std::chrono::microseconds turnaround{500};  // a prompt terminal
  std::chrono::microseconds replyDelay{0};    // added to every reply
  bool echo = false;                          // the host hears its own bytes
  // Chances, per frame, drawn from `seed`:
  double strayMarker = 0;  // a lone 0xA5 just before a reply (a driver switching on)
  double cutReply = 0;     // a reply's first bytes, cut short, then a pause, then the reply
  double noise = 0;        // a burst of garbage just before a request or a reply
  double cutRequest = 0;   // a request reaches the terminals cut short
  double damageReply = 0;  // a reply gets one byte changed
  double loseReply = 0;    // a reply never comes
  double lateReply = 0;    // a reply comes up to `lateBy` later than the others
  std::chrono::microseconds lateBy{0};
  std::uint64_t seed = 1;
};

// The devices at the line's far end: they hear the host's bytes one at a time and
// answer what they make of them with bytes of their own.
class FarEnd {
 public:
  using Clock = std::chrono::steady_clock;
  // Sends `reply` back, from the time the last byte it answers was heard.
  using Answer = std::function<void(std::vector<std::uint8_t> reply)>;

  virtual ~FarEnd() = default;
  virtual void SetSpeed(std::uint32_t) {}
  // A byte of the host's reaches the far end at `at`.
  virtual void Hear(std::uint8_t byte, Clock::time_point at, const Answer& answer) = 0;
  // When the far end acts without another byte (a request ended by a gap), if it will.
  virtual std::optional<Clock::time_point> Deadline() const { return std::nullopt; }
  virtual void Expire(Clock::time_point, const Answer&) {}
};

class LineModel final : public k2k::PortOpener, public k2k::LineClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit LineModel(FaultyTerminals& terminals, Impairments impairments = {});
  explicit LineModel(FarEnd& farEnd, Impairments impairments = {});
  ~LineModel() override;

  // PortOpener: whatever port it names opens, once at a time, at any speed.
  k2k::OpenOutcome Open(const k2k::PortDescription& port, const k2k::PortOptions& options,
                        Clock::time_point deadline) override;
  // LineClock.
  Clock::time_point Now() override { return now_; }
  void SleepUntil(Clock::time_point when) override { Advance(when); }

  Impairments& impairments() { return impairments_; }
  // Another sender puts `bytes` on the line toward the terminals, now; returns once
  // they have crossed it.
  void SendTowardTerminals(const std::vector<std::uint8_t>& bytes);
  // The next replies, one each, start that much later than they would.
  void DelayReplies(std::vector<std::chrono::microseconds> delays);
  // The next requests, one each, reach the terminals with that many bytes only
  // (kWhole: all of them).
  static constexpr std::size_t kWhole = SIZE_MAX;
  void CutRequests(std::vector<std::size_t> keep);
  // The adapter pulled out: the open port reports Gone and nothing opens until it is
  // plugged back. The terminals keep their state, as they do on a real line.
  void Unplug() { plugged_ = false; }
  void Plug() { plugged_ = true; }
  // The port's last direction option, and whether it is open.
  const k2k::PortOptions& options() const { return options_; }
  // The shortest time the host left the line quiet, from the last byte it read to
  // the start of its next request.
  std::optional<Clock::duration> ShortestQuiet() const { return shortestQuiet_; }
  // How much of the line's time the host has spent.
  Clock::duration Elapsed() const { return now_ - start_; }

 private:
  class Port;
  LineModel(std::unique_ptr<FarEnd> owned, FarEnd* farEnd, Impairments impairments);
  struct Timed {
    Clock::time_point at;
    std::uint8_t byte;
  };

  void Advance(Clock::time_point until);
  std::optional<Clock::time_point> NextTerminalEvent() const;
  void Answered(std::vector<std::uint8_t> reply, Clock::time_point at);
  void HostWrites(std::span<const std::uint8_t> bytes);
  // Puts `bytes` on the line toward the terminals after what is on it; returns when they end.
  Clock::time_point Put(const std::vector<std::uint8_t>& bytes);
  void Schedule(std::deque<Timed>& queue, Clock::time_point at, std::uint8_t byte);
  std::vector<std::uint8_t> Noise();
  bool Chance(double p);
  Clock::duration ByteTime() const;

  std::unique_ptr<FarEnd> ownFarEnd_;
  FarEnd& farEnd_;
  Impairments impairments_;
  std::mt19937_64 random_;
  k2k::PortOptions options_;
  Port* port_ = nullptr;
  bool plugged_ = true;
  Clock::time_point start_;
  Clock::time_point now_;
  Clock::time_point hostSendsUntil_;
  Clock::time_point terminalSendsUntil_;
  std::deque<Timed> toTerminals_;
  std::deque<Timed> toHost_;
  std::optional<Clock::time_point> lastRead_;
  std::optional<Clock::duration> shortestQuiet_;
  std::deque<std::chrono::microseconds> delays_;
  std::deque<std::size_t> cuts_;
};

}  // namespace kavro::test

#endif
