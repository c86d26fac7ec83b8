// The library's real time limits, from the protocol's timing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "CallTiming.h"
#include "common/protocol/Commands.h"
#include "common/protocol/Frame.h"

namespace kavro::k2k {
namespace {

using std::chrono::microseconds;

const KavroSettings kDefaults{};

TEST(CallTiming, ExchangeIsQuietTimeSendAndReplyTimeout) {
  const auto beep = protocol::MakeRequest(1, 8, {}, false);
  // At 9600 a byte is 1042 us: one byte's quiet time, 7 bytes out (+50 ms allowance),
  // then 16 ms adapter latency, the 150 ms window, 7 bytes back, 16 ms latency.
  EXPECT_EQ(ExchangeLimit(beep, 9600, kDefaults),
            microseconds{1042 + 7292 + 50'000 + 16'000 + 150'000 + 7292 + 16'000});
  // A longer quiet time or window from the settings counts in full.
  const KavroSettings slow{.replyWindow = std::chrono::milliseconds{400},
                           .quietTime = std::chrono::milliseconds{5}};
  EXPECT_EQ(ExchangeLimit(beep, 9600, slow),
            microseconds{5'000 + 7292 + 50'000 + 16'000 + 400'000 + 7292 + 16'000});
}

TEST(CallTiming, CallIsResetExchangePlusRequestExchange) {
  const std::array<std::uint8_t, 50> config{};
  const auto general = protocol::MakeRequest(1, 100, config, false);
  const auto poll = protocol::MakeRequest(1, protocol::kPollCommand, {}, false);
  // At 1200 bit/s a byte is 8333.3 us. The RESET is 9 bytes, its answer 8.
  const auto around = [](std::size_t out, std::size_t back) {
    return protocol::WireTime(1, 1200) + protocol::WireTime(out, 1200) + microseconds{50'000} +
           microseconds{16'000 + 150'000 + 16'000} + protocol::WireTime(back, 1200);
  };
  EXPECT_EQ(CallLimit(general, 1200, kDefaults), around(9, 8) + around(57, 7));
  EXPECT_EQ(CallLimit(poll, 1200, kDefaults), around(9, 8) + around(7, 29));
}

// The table in the public header states these limits; keep it true.
TEST(CallTiming, HeaderTableMatchesTheLimits) {
  std::ifstream header(KAVRO2K_HEADER);
  ASSERT_TRUE(header) << KAVRO2K_HEADER;
  const std::array<std::uint8_t, 100> data{};
  int rows = 0;
  for (std::string line; std::getline(header, line);) {
    std::istringstream cells(line);
    std::string star;
    char bar[6] = {};
    unsigned speed = 0;
    long pollInStep = 0, poll = 0, command0 = 0, command50 = 0, command100 = 0, reset = 0;
    // A row: "*", the speed, then six numbers each after a bar.
    if (!(cells >> star >> speed >> bar[0] >> pollInStep >> bar[1] >> poll >> bar[2] >> command0 >>
          bar[3] >> command50 >> bar[4] >> command100 >> bar[5] >> reset) ||
        std::string(bar, 6) != "||||||") {
      continue;
    }
    const auto ms = [](microseconds us) { return std::lround(us.count() / 1000.0); };
    const auto pollFrame = protocol::MakeRequest(1, protocol::kPollCommand, {}, false);
    const auto command = [&](std::size_t n) {
      return protocol::MakeRequest(1, 100, std::span(data).first(n), false);
    };
    EXPECT_EQ(pollInStep, ms(ExchangeLimit(pollFrame, speed, kDefaults))) << line;
    EXPECT_EQ(poll, ms(CallLimit(pollFrame, speed, kDefaults))) << line;
    EXPECT_EQ(command0, ms(CallLimit(command(0), speed, kDefaults))) << line;
    EXPECT_EQ(command50, ms(CallLimit(command(50), speed, kDefaults))) << line;
    EXPECT_EQ(command100, ms(CallLimit(command(100), speed, kDefaults))) << line;
    EXPECT_EQ(reset, ms(ExchangeLimit(protocol::MakeReset(1, 0), speed, kDefaults))) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 11);  // one row for each speed the library takes
}

}  // namespace
}  // namespace kavro::k2k
