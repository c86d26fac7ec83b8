// A clock that moves only when told to (or when a sleep asks it to), for a port or an
// exchange under test that keeps time by the clock it is given.
#ifndef KAVRO_TESTS_KAVRO2K_MANUAL_CLOCK_H
#define KAVRO_TESTS_KAVRO2K_MANUAL_CLOCK_H

#include <algorithm>
#include <chrono>

#include "SerialPort.h"

namespace kavro::test {

class ManualClock final : public k2k::LineClock {
 public:
  using Clock = std::chrono::steady_clock;

  Clock::time_point Now() override { return now_; }
  void SleepUntil(Clock::time_point when) override { now_ = std::max(now_, when); }
  void Advance(Clock::duration by) { now_ += by; }

 private:
  Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
};

}  // namespace kavro::test

#endif
