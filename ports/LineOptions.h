// The options check and scan share: the COM number, --speed, --address, --osdp and
// --all-speeds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ports/Context.h"

namespace kavro::ports {

struct LineOptions {
  int number = 0;
  std::uint32_t speed = 9600;
  bool allSpeeds = false;  // scan only
  int address = 1;         // check only
  bool osdp = false;
};

// nullopt once it has said what is wrong; `command` names the command in the messages, and
// `scan` allows --all-speeds in place of --address.
std::optional<LineOptions> ParseLineOptions(Context& context, Arguments args, bool scan);

}  // namespace kavro::ports
