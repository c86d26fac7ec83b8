// When the line's exchange stops waiting for a reply: its wait counts from when the request
// is on the line (when the drain returned, never sooner than the request's own wire time
// after its write began), the port's allowance on top, never past the call's deadline.
#include "LineExchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {
namespace {

using namespace std::chrono_literals;

// A port whose drain takes `drain`, on which nothing ever comes back; it notes when the
// last read's wait ended.
class QuietPort final : public SerialPort {
 public:
  QuietPort(test::ManualClock& clock, Clock::duration drain, std::chrono::microseconds allowance)
      : clock_(clock), drain_(drain), allowance_(allowance) {}
  IoResult Write(std::span<const std::uint8_t>, Clock::time_point) override { return IoResult::Ok; }
  IoResult Drain(Clock::time_point deadline) override {
    clock_.SleepUntil(std::min(clock_.Now() + drain_, deadline));
    return clock_.Now() < deadline ? IoResult::Ok : IoResult::Timeout;
  }
  IoResult Read(std::span<std::uint8_t>, Clock::time_point deadline, std::size_t& got) override {
    got = 0;
    clock_.SleepUntil(deadline);
    return IoResult::Timeout;
  }
  IoResult FlushInput() override { return IoResult::Ok; }
  std::chrono::microseconds replyAllowance() const override { return allowance_; }

 private:
  test::ManualClock& clock_;
  Clock::duration drain_;
  std::chrono::microseconds allowance_;
};

class NothingCounts final : public ReplyScanner {
 public:
  bool Take(std::span<const std::uint8_t>) override { return false; }
  bool heard() const override { return false; }
};

struct Case {
  std::string name;
  Clock::duration drain;
  std::chrono::microseconds allowance;
  Clock::duration callLeft;  // from the exchange's start
  Exchanged outcome;
  // When the exchange ends, from its start, for a 57-byte request at 9600 bit/s (59.4 ms
  // on the wire) and a 200 ms reply wait.
  Clock::duration ends;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ReplyWait : public testing::TestWithParam<Case> {};

TEST_P(ReplyWait, EndsWhenItsTimeIsUp) {
  const Case& c = GetParam();
  test::ManualClock clock;
  QuietPort port(clock, c.drain, c.allowance);
  LineExchange exchange(clock);
  exchange.Opened();
  const std::vector<std::uint8_t> request(57, 0x20);
  NothingCounts scanner;
  const auto start = clock.Now();
  EXPECT_EQ(
      exchange.Run(port, 9600, request, ExchangeTimes{0us, 200ms}, scanner, start + c.callLeft),
      c.outcome);
  EXPECT_EQ(clock.Now() - start, c.ends);
}

const auto kWire = protocol::WireTime(57, 9600);

INSTANTIATE_TEST_SUITE_P(
    Drains, ReplyWait,
    testing::Values(
        // A pseudo-terminal drains at once: the 57 bytes still take their wire time.
        Case{"drained_at_once", 0ms, 0us, 10s, Exchanged::NoResponse, kWire + 200ms},
        // A drain that took longer than the wire time: the wait starts when it returned.
        Case{"drained_late", kWire + 20ms, 0us, 10s, Exchanged::NoResponse, kWire + 20ms + 200ms},
        // A network port's allowance comes on top.
        Case{"network", 0ms, 40ms, 10s, Exchanged::NoResponse, kWire + 240ms},
        // The call's deadline comes first: the wait ends there.
        Case{"call_deadline", 0ms, 40ms, 100ms, Exchanged::NoResponse, 100ms},
        // A drain that never ends: the request was not taken, within its send limit.
        Case{"drain_hangs", 1h, 0us, 10s, Exchanged::Bad, kWire + kSendAllowance}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kavro::k2k
