// The folder of runtime port links, one link COMn per port, that the simulator
// publishes its lines in and the library looks in first.
#pragma once

#include <string>

namespace kavro::ports {

// $KAVRO2K_PORTS, else $XDG_RUNTIME_DIR/kavro2k, else /tmp/kavro2k-<uid>.
std::string RuntimePortFolder();

// The folder to take links from: $KAVRO2K_PORTS as given (whoever sets it
// chose it), the shared places only while they are ours and nobody else may
// put links in them. "" when there is none to use.
std::string TrustedRuntimePortFolder();

}  // namespace kavro::ports
