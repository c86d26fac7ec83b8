// The commands the terminal understands: the name under which each outcome
// is reported and how many data bytes go with it. The console sees the library
// only through kavro2k.h, so it keeps this copy of the protocol's command
// table; a test holds the two together.
#pragma once

#include <cstdint>
#include <string_view>

// The codes this program sends.
namespace command {
inline constexpr std::uint8_t kRelay1Timed = 1;
inline constexpr std::uint8_t kRelay2Timed = 2;
inline constexpr std::uint8_t kShortBeep = 8;
inline constexpr std::uint8_t kGeneralConfig = 100;
inline constexpr std::uint8_t kMessage = 104;
inline constexpr std::uint8_t kInputConfig = 107;
inline constexpr std::uint8_t kPoll = 207;  // Recebe_Dados
}  // namespace command

struct CommandInfo {
  std::string_view prefix;  // Windows-1252, ends in one space; empty for an unknown code
  std::int32_t dataLength;  // meaningful bytes of the 100-byte block
};

CommandInfo LookUpCommand(std::uint8_t code);
