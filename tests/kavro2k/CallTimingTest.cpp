// The library's real time limits, from the protocol's timing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "CallTiming.h"
#include "protocol/Frame.h"

namespace kavro::k2k {
namespace {

using std::chrono::microseconds;

TEST(CallTiming, ExchangeIsSendPlusReplyTimeout) {
  const auto beep = protocol::MakeRequest(1, 8, {}, false);
  // 7 bytes out (+50 ms allowance), 7 bytes back (+50 ms turnaround) at 9600: 1042 us a byte.
  EXPECT_EQ(ExchangeLimit(beep, 9600), microseconds{7292 + 50'000 + 7292 + 50'000});
}

TEST(CallTiming, CallIsResetExchangePlusRequestExchange) {
  const std::array<std::uint8_t, 50> config{};
  const auto general = protocol::MakeRequest(1, 100, config, false);
  const auto poll = protocol::MakeRequest(1, protocol::kPollCommand, {}, false);
  // At 1200 bit/s a byte is 8333.3 us.
  const microseconds reset = protocol::WireTime(7, 1200) + microseconds{50'000} +
                             protocol::WireTime(7, 1200) + microseconds{50'000};
  EXPECT_EQ(CallLimit(general, 1200), reset + protocol::WireTime(57, 1200) + microseconds{50'000} +
                                          protocol::WireTime(7, 1200) + microseconds{50'000});
  EXPECT_EQ(CallLimit(poll, 1200), reset + protocol::WireTime(7, 1200) + microseconds{50'000} +
                                       protocol::WireTime(29, 1200) + microseconds{50'000});
  EXPECT_EQ(CallLimit(poll, 1200), microseconds{216'668 + 400'001});
}

TEST(CallTiming, ReplyWaitStartsOnceTheRequestIsOnTheLine) {
  using std::chrono::milliseconds;
  const std::array<std::uint8_t, 50> config{};
  const auto general = protocol::MakeRequest(1, 100, config, false);
  const std::chrono::steady_clock::time_point start{};
  const auto onTheLine = start + protocol::WireTime(57, 9600);
  const auto reply = protocol::ReplyTimeout(general, 9600);
  // A pseudo-terminal drains at once: the 57 bytes still take their 59.4 ms.
  EXPECT_EQ(ReplyDeadline(general, 9600, start, start + milliseconds{1}), onTheLine + reply);
  // A drain that took longer than the wire time: the wait starts when it returned.
  const auto drained = onTheLine + milliseconds{20};
  EXPECT_EQ(ReplyDeadline(general, 9600, start, drained), drained + reply);
  // A drain that used all of its allowance keeps the exchange within its limit.
  EXPECT_EQ(ReplyDeadline(general, 9600, start, start + SendLimit(general, 9600)),
            start + ExchangeLimit(general, 9600));
}

TEST(CallTiming, RetryWindowIsOneSecond) {
  EXPECT_EQ(kRetryWindow, std::chrono::seconds{1});
}

// The table in the public header states these limits; keep it true.
TEST(CallTiming, HeaderTableMatchesTheLimits) {
  std::ifstream header(KAVRO2K_HEADER);
  ASSERT_TRUE(header) << KAVRO2K_HEADER;
  const std::array<std::uint8_t, 100> data{};
  int rows = 0;
  for (std::string line; std::getline(header, line);) {
    std::istringstream cells(line);
    std::string star, bar;
    unsigned speed = 0;
    long pollInStep = 0, poll = 0, command0 = 0, command50 = 0, command100 = 0;
    if (!(cells >> star >> speed >> bar >> pollInStep >> bar >> poll >> bar >> command0 >> bar >>
          command50 >> bar >> command100)) {
      continue;
    }
    const auto ms = [](microseconds us) { return std::lround(us.count() / 1000.0); };
    const auto pollFrame = protocol::MakeRequest(1, protocol::kPollCommand, {}, false);
    const auto command = [&](std::size_t n) {
      return protocol::MakeRequest(1, 100, std::span(data).first(n), false);
    };
    EXPECT_EQ(pollInStep, ms(ExchangeLimit(pollFrame, speed))) << line;
    EXPECT_EQ(poll, ms(CallLimit(pollFrame, speed))) << line;
    EXPECT_EQ(command0, ms(CallLimit(command(0), speed))) << line;
    EXPECT_EQ(command50, ms(CallLimit(command(50), speed))) << line;
    EXPECT_EQ(command100, ms(CallLimit(command(100), speed))) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 8);  // one row for each speed the library takes
}

}  // namespace
}  // namespace kavro::k2k
