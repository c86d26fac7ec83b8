// Where a COM number ends on Windows: there are no runtime links (the simulator publishes
// none there), and COMn is the machine's own port, which any user may open while no other
// program has it (the open says so; nothing is opened to find out). A file is made private
// by its access list.
#include "ports/Context.h"

namespace kavro::ports {

std::string Context::RuntimeLink(int /*number*/) const {
  return {};
}

std::string Context::LinkDevice(const std::string& /*link*/) const {
  return {};
}

std::string Context::AccessOf(const std::string& /*node*/) const {
  return "yes";
}

}  // namespace kavro::ports
