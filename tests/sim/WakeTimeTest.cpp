#include <gtest/gtest.h>

#include "WakeTime.h"

namespace kavro::sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A paced reply's bytes are about a millisecond apart at 9600 bit/s: the wait must keep
// the fraction of a millisecond rather than round it up, and stay within 0..60 s.
TEST(WakeTime, WaitTimespecKeepsSubMillisecondWaits) {
  const Clock::time_point now{100s};
  struct Case {
    Clock::duration ahead;
    long long seconds, nanoseconds;
  } const cases[] = {
      {300us, 0, 300'000},
      {1'041'667ns, 0, 1'041'667},
      {2500ms, 2, 500'000'000},
      {-5ms, 0, 0},
      {0ns, 0, 0},
      {2min, 60, 0},
  };
  for (const Case& c : cases) {
    const auto wait = WaitTimespec(now + c.ahead, now);
    ASSERT_TRUE(wait.has_value());
    EXPECT_EQ(wait->tv_sec, c.seconds) << c.ahead.count();
    EXPECT_EQ(wait->tv_nsec, c.nanoseconds) << c.ahead.count();
  }
  EXPECT_FALSE(WaitTimespec(std::nullopt, now).has_value());
}

}  // namespace
}  // namespace kavro::sim
