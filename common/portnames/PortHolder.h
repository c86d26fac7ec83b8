// Which other program holds a serial device open, so that a command can refuse the port
// and say who has it. One file per system (PortHolderLinux.cpp reads /proc).
#pragma once

#include <optional>
#include <string>

namespace kavro::ports {

struct PortHolder {
  int pid = 0;
  std::string name;  // the program's name, as the process list shows it
};

// Another process holding `device` (a path or a link to it), nullopt when none is seen. The
// simulator at the far end of its own pseudo-terminal (it holds the master too) is the line
// itself, not a holder.
std::optional<PortHolder> FindPortHolder(const std::string& device);

// "process 4242 (minicom)".
std::string Describe(const PortHolder& holder);

}  // namespace kavro::ports
