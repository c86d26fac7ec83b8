// Where COM port n lives. On POSIX, the first of: the link COMn in the runtime
// port folder ($KAVRO2K_PORTS, else $XDG_RUNTIME_DIR/kavro2k, else
// /tmp/kavro2k-<uid>; the simulator's lines), the lasting mapping of COMn made
// with kavro2k-ports (a device or a serial device server), /dev/ttyS{n-1}. On
// Windows: a network mapping of COMn in %APPDATA%\kavro2k\ports, else \\.\COMn.
#ifndef KAVRO2K_PORT_NAME_H
#define KAVRO2K_PORT_NAME_H

#include <optional>
#include <string>
#include <vector>

#include "net/NetworkTarget.h"

namespace kavro::k2k {

struct PortName {
  std::string path;
  // What a lasting mapping says of the port's wire protocol: "" for the library's own, or
  // "osdp"; and that protocol's NAME=VALUE settings. Empty when no mapping was taken.
  std::string protocol;
  std::vector<std::string> settings;
  // The path is a link of the runtime port folder (a simulator's line).
  bool runtimeLink = false;
  // Set when the port is a serial device server's; the path is then its endpoint.
  std::optional<NetworkTarget> network;
};

PortName ResolvePort(int number);

inline std::string PortPath(int number) {
  return ResolvePort(number).path;
}

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_NAME_H
