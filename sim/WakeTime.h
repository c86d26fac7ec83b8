// When an event loop next has to wake up for the simulator and its input sources.
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>

namespace kavro::sim {

using WakeTime = std::optional<std::chrono::steady_clock::time_point>;

// The sooner of two wake times; none when neither has one.
inline WakeTime Earliest(WakeTime a, WakeTime b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// Milliseconds from `now` until `wake`, rounded up and held to 0..60000 so a
// loop never sleeps past a minute; -1 when there is nothing to wake for.
inline int WaitMilliseconds(WakeTime wake, std::chrono::steady_clock::time_point now) {
  if (!wake) return -1;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
}

// The time from `now` until `wake` for ppoll, held to 0..60 s; none when there is nothing
// to wake for. Exact to the nanosecond: a paced reply's bytes are due about every
// millisecond at 9600 bit/s, and waking at the next whole millisecond would send each
// reply up to a millisecond later than a real terminal could.
inline std::optional<timespec> WaitTimespec(WakeTime wake,
                                            std::chrono::steady_clock::time_point now) {
  if (!wake) return std::nullopt;
  const auto ns = std::clamp<long long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(*wake - now).count(), 0,
      60'000'000'000LL);
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace kavro::sim
