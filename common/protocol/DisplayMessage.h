// The data of the display message command (104): two display lines and how long the
// message stays.
//
//   line 1 (16 bytes) | line 2 (16 bytes) | time: seconds, or kFixedMessageTime
//
// A timed message shows for its seconds and then the standing one comes back; a fixed one
// becomes the standing message. Line 1 may start with kDateMarker, which the terminal
// shows as the current date and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "common/protocol/Commands.h"

namespace kavro::protocol {

inline constexpr std::size_t kDisplayColumns = 16;
inline constexpr std::size_t kMessageTimeByte = 2 * kDisplayColumns;
inline constexpr std::uint8_t kFixedMessageTime = 255;
inline constexpr std::uint8_t kDateMarker = 254;

static_assert(kMessageTimeByte + 1 == kMessageLength);

// What a terminal shows in place of kDateMarker: the local date and time at `now`,
// "dd/mm/yy hh:mm" (14 characters).
std::string DateText(std::time_t now);

}  // namespace kavro::protocol
