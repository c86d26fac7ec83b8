// When an event loop next has to wake up for the simulator and its input sources.
#pragma once

#include <algorithm>
#include <chrono>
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

}  // namespace kavro::sim
