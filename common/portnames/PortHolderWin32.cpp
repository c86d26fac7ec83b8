// Windows opens a COM port for one program at a time: a port another program holds does not
// open, and the open says it is busy. No holder is looked for.
#include "common/portnames/PortHolder.h"

namespace kavro::ports {

std::optional<PortHolder> FindPortHolder(const std::string& /*device*/) {
  return std::nullopt;
}

std::string Describe(const PortHolder& holder) {
  return "process " + std::to_string(holder.pid) + " (" + holder.name + ")";
}

}  // namespace kavro::ports
