// The parts of kavro2k-ports --help that differ from one system to another (UsagePosix.cpp,
// UsageWin32.cpp); Usage.cpp puts them in their places.
#pragma once

#include <string_view>

namespace kavro::ports {

struct SystemUsage {
  std::string_view mapDevice;    // the synopsis of map N DEVICE, where there is one
  std::string_view files;        // what DEVICE is, and where the mappings are kept
  std::string_view openOrder;    // where the library looks for COMn
  std::string_view environment;  // the environment the system adds
};

extern const SystemUsage kSystemUsage;

}  // namespace kavro::ports
