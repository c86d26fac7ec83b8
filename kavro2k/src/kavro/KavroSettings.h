// The Kavro protocol's settings: how long terminals may take to answer, how long the line
// stays quiet before a request, and the line's direction control. The first two come from
// the environment (kavro2k.h lists the variables), read at each InicializaCom.
#ifndef KAVRO2K_KAVRO_SETTINGS_H
#define KAVRO2K_KAVRO_SETTINGS_H

#include <chrono>
#include <optional>

#include "SerialPort.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {

struct KavroSettings {
  // A terminal may start its reply up to this long after the request's last byte.
  std::chrono::microseconds replyWindow = protocol::kDefaultReplyWindow;
  // The least quiet time before a request, beyond one character time.
  std::chrono::microseconds quietTime{0};
  Direction direction = Direction::Adapter;
};

inline constexpr std::chrono::milliseconds kMaxReplyWindow{10'000};
inline constexpr std::chrono::milliseconds kMaxQuietTime{1'000};

// The reply window and quiet time from KAVRO2K_REPLY_WINDOW_MS and KAVRO2K_QUIET_MS, with
// `direction`; defaults where one is not set; nothing when one is set to something it cannot
// be (the port is then not opened).
std::optional<KavroSettings> KavroSettingsFromEnvironment(Direction direction);

}  // namespace kavro::k2k

#endif  // KAVRO2K_KAVRO_SETTINGS_H
