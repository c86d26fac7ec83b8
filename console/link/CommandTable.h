// The words under which the console reports each command's outcome, and the data length it
// sends with it (kavro2k.h's enum k2k_command_length): one row for every code of
// enum k2k_command, which the build holds it to.
#pragma once

#include <cstdint>
#include <string_view>

struct CommandInfo {
  std::string_view prefix;  // Windows-1252, ends in one space; empty for an unknown code
  std::int32_t dataLength;  // meaningful bytes of the 100-byte block
};

// Empty for the poll (Recebe_Dados) and for any code a terminal does not know.
CommandInfo LookUpCommand(std::uint8_t code);
