// A port as the line layer opens it: what the caller's port number resolved to when
// InicializaCom took it (the name is resolved once; a device that goes away is opened again
// from the same description). One alternative per kind of port, each opened by a port
// implementation of its own; nothing here is a wire protocol's (its settings and keys go to
// the protocol, never to the line).
#ifndef KAVRO2K_PORT_DESCRIPTION_H
#define KAVRO2K_PORT_DESCRIPTION_H

#include <string>
#include <variant>

#include "net/NetworkTarget.h"

namespace kavro::k2k {

// A local serial device: a UART, a USB adapter, a pseudo-terminal.
struct SerialDevice {
  std::string path;  // the device, or a link to it
  // The path is a link of the runtime port folder (a simulator's line): a link that outlived
  // its line is a missing port.
  bool runtimeLink = false;
};

// A serial device server across the network is a NetworkTarget (net/NetworkTarget.h).
using PortDescription = std::variant<SerialDevice, NetworkTarget>;

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_DESCRIPTION_H
