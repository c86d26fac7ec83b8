// The commands the terminal understands: the name under which each outcome
// is reported and how many data bytes go with it.
#pragma once

#include <cstdint>
#include <string_view>

struct CommandInfo {
  std::string_view prefix;  // Windows-1252, ends in one space; empty for an unknown code
  std::int32_t dataLength;  // meaningful bytes of the 100-byte block
};

CommandInfo LookUpCommand(std::uint8_t code);
