// The commands a terminal knows and the data length each carries. A request
// whose code is not here, or whose length is not the command's, is refused
// (NAK).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "protocol/Frame.h"

namespace kavro::protocol {

inline constexpr std::uint8_t kGeneralConfigCommand = 100;
inline constexpr std::uint8_t kMessageCommand = 104;
inline constexpr std::uint8_t kInputConfigCommand = 107;

inline constexpr std::size_t kGeneralConfigLength = 50;
inline constexpr std::size_t kMessageLength = 33;
inline constexpr std::size_t kInputConfigLength = 5;

inline std::optional<std::size_t> CommandDataLength(std::uint8_t code) {
  switch (code) {
    case 1:   // relay 1, timed
    case 2:   // relay 2, timed
    case 4:   // relay 1, fixed on
    case 5:   // relay 2, fixed on
    case 6:   // relay 1 off
    case 7:   // relay 2 off
    case 8:   // short beep
    case 9:   // long beep
    case 12:  // release exit
    case 13:  // release entry
    case kPollCommand:
      return 0;
    case kGeneralConfigCommand:
      return kGeneralConfigLength;
    case kMessageCommand:
      return kMessageLength;
    case kInputConfigCommand:
      return kInputConfigLength;
    default:
      return std::nullopt;
  }
}

}  // namespace kavro::protocol
