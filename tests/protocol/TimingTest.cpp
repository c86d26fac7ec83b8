#include <gtest/gtest.h>

#include <chrono>

#include "common/protocol/Frame.h"
#include "common/protocol/Timing.h"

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

TEST(ReplyTimeout, LatencyBothWaysWindowAndLongestReply) {
  const Frame beep = MakeRequest(1, 8, {}, false);
  const Frame poll = MakeRequest(1, kPollCommand, {}, false);
  const microseconds window{150'000}, latency{2 * 16'000};
  // ACK/NAK: 7 bytes; RESET ACK: 7 + 1; EVENT: 7 + 22 bytes.
  EXPECT_EQ(ReplyTimeout(beep, 9600, window), latency + window + WireTime(7, 9600));
  EXPECT_EQ(ReplyTimeout(poll, 9600, window), latency + window + WireTime(29, 9600));
  EXPECT_EQ(ReplyTimeout(MakeReset(1, 0), 1200, window), latency + window + WireTime(8, 1200));
  EXPECT_EQ(ReplyTimeout(poll, 115200, microseconds{400'000}),
            latency + microseconds{400'000 + 2'518});
}

TEST(FrameGap, FourCharacterTimesAtLeast20Ms) {
  EXPECT_EQ(FrameGap(1200), WireTime(4, 1200));  // 33.3 ms
  EXPECT_EQ(FrameGap(300), WireTime(4, 300));
  EXPECT_EQ(FrameGap(9600), microseconds{20'000});  // 4.2 ms is less than the floor
  EXPECT_EQ(FrameGap(115200), microseconds{20'000});
  EXPECT_EQ(FrameGap(0), microseconds{20'000});
}

}  // namespace
}  // namespace kavro::protocol
