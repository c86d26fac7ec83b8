// The line's settings, beside the port and speed InicializaCom is given: how
// long terminals may take to answer, how long the line stays quiet before a
// request, and who switches an RS-485 line's direction. They come from the
// environment (kavro2k.h lists the variables), read at each InicializaCom.
#ifndef KAVRO2K_LINE_SETTINGS_H
#define KAVRO2K_LINE_SETTINGS_H

#include <chrono>
#include <optional>

#include "SerialPort.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {

struct LineSettings {
  // A terminal may start its reply up to this long after the request's last byte.
  std::chrono::microseconds replyWindow = protocol::kDefaultReplyWindow;
  // The least quiet time before a request, beyond one character time.
  std::chrono::microseconds quietTime{0};
  Direction direction = Direction::Adapter;
  // How much later than a local line a reply comes, and how much longer a pause inside
  // it may be, on a port behind a serial device server (its mapping's network-ms).
  std::chrono::microseconds networkAllowance{0};
};

inline constexpr std::chrono::milliseconds kMaxReplyWindow{10'000};
inline constexpr std::chrono::milliseconds kMaxQuietTime{1'000};

// The settings from KAVRO2K_REPLY_WINDOW_MS, KAVRO2K_QUIET_MS and
// KAVRO2K_DIRECTION; defaults where one is not set; nothing when one is set to
// something it cannot be (the port is then not opened: a line set up wrongly
// is not used as if it were set up right).
std::optional<LineSettings> LineSettingsFromEnvironment();

}  // namespace kavro::k2k

#endif  // KAVRO2K_LINE_SETTINGS_H
