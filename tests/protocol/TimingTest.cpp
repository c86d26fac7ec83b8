#include <gtest/gtest.h>

#include <chrono>

#include "protocol/Frame.h"
#include "protocol/Timing.h"

namespace kavro::protocol {
namespace {

using std::chrono::microseconds;

TEST(WireTime, TenBitsAByteRoundedUp) {
  EXPECT_EQ(WireTime(1, 9600), microseconds{1042});   // 1041.67
  EXPECT_EQ(WireTime(7, 1200), microseconds{58334});  // 58333.3
  EXPECT_EQ(WireTime(12, 115200), microseconds{1042});
  EXPECT_EQ(WireTime(0, 9600), microseconds{0});
  EXPECT_EQ(WireTime(107, 0), microseconds{0});
}

TEST(ReplyTimeout, LongestReplyPlusTurnaround) {
  const Frame beep = MakeRequest(1, 8, {}, false);
  const Frame poll = MakeRequest(1, kPollCommand, {}, false);
  // ACK/NAK: 7 bytes; EVENT: 7 + 22 bytes; plus 50 ms.
  EXPECT_EQ(ReplyTimeout(beep, 9600), WireTime(7, 9600) + microseconds{50'000});
  EXPECT_EQ(ReplyTimeout(poll, 9600), WireTime(29, 9600) + microseconds{50'000});
  EXPECT_EQ(ReplyTimeout(MakeReset(1), 1200), microseconds{58'334 + 50'000});
  EXPECT_EQ(ReplyTimeout(poll, 1200), microseconds{241'667 + 50'000});
  EXPECT_EQ(ReplyTimeout(poll, 115200), microseconds{2'518 + 50'000});
}

}  // namespace
}  // namespace kavro::protocol
