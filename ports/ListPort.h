// One serial port in kavro2k-ports list, as the system names and describes it
// (ListPortPosix.cpp, ListPortWin32.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/Context.h"
#include "ports/SerialPorts.h"

namespace kavro::ports {

// Where the user sees whether the system found an adapter that was plugged in.
extern const std::string_view kWhereTheSystemSaysSo;

// The command that makes a mapping, as the listing suggests it.
extern const std::string_view kHowToMap;

// `port`, with the COM numbers whose links or mappings end at it (`comNames`).
void PrintPort(Context& context, const SerialPortInfo& port,
               const std::vector<std::string>& comNames);

}  // namespace kavro::ports
