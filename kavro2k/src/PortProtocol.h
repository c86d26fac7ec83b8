// Which wire protocol a port speaks: the Kavro terminals' own, or OSDP for standard
// readers. OSDP when KAVRO2K_PROTOCOL is "osdp" (tests, the simulator); its secure channel
// base key, if any, comes from the file KAVRO2K_OSDP_SCBK_FILE names (32 hex digits), so
// that it never stands on a command line or in the environment.
#ifndef KAVRO2K_PORT_PROTOCOL_H
#define KAVRO2K_PORT_PROTOCOL_H

#include <optional>
#include <string>

#include "osdp/Aes.h"

namespace kavro::k2k {

struct PortProtocol {
  bool osdp = false;
  std::optional<osdp::Key> scbk;
  bool valid = true;  // false when a key file is named but cannot be read as a key
};

PortProtocol ChooseProtocol(int port);

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_PROTOCOL_H
