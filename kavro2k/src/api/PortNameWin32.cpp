#include <string>

#include "PortName.h"

namespace kavro::k2k {

// Prefix the port name with "\\.\" so that ports above COM9 open too.
PortName ResolvePort(int number) {
  return {SerialDevice{"\\\\.\\COM" + std::to_string(number)}, {}, {}, {}};
}

}  // namespace kavro::k2k
