// Which wire protocol a port speaks: the Kavro terminals' own, or OSDP for standard
// readers. KAVRO2K_PROTOCOL decides when set ("osdp" for OSDP; tests, the simulator),
// else the port's lasting mapping (protocol osdp). The secure channel base key, if any,
// comes from the file KAVRO2K_OSDP_SCBK_FILE names (32 hex digits), so that it never
// stands on a command line or in the environment; else from the mapping's scbk=HEX. On
// POSIX the key file is taken only while it is the user's own and nobody else may read or
// change it, as kavro2k-ports checks its files; otherwise the port stays closed.
#ifndef KAVRO2K_PORT_PROTOCOL_H
#define KAVRO2K_PORT_PROTOCOL_H

#include <optional>
#include <string>

#include "PortName.h"
#include "common/secret/Key.h"

namespace kavro::k2k {

struct PortProtocol {
  bool osdp = false;
  std::optional<secret::Key> scbk;
  bool valid = true;    // false when a key file is named but cannot be taken as a key
  std::string problem;  // why not, in words (never the key)
};

// The protocol of the port `name` resolved to, and its key.
PortProtocol ChooseProtocol(const PortName& name);

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_PROTOCOL_H
