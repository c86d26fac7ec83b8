// A serial device server a COM number is mapped to.
#ifndef KAVRO2K_NETWORK_TARGET_H
#define KAVRO2K_NETWORK_TARGET_H

#include <chrono>
#include <cstdint>
#include <string>

#include "common/portnames/NetworkScheme.h"

namespace kavro::k2k {

struct NetworkTarget {
  ports::NetworkScheme scheme = ports::NetworkScheme::Tcp;
  std::string host;  // a name (looked up at each open) or an address
  std::uint16_t port = 0;
  // TLS when set: the CA file the server's certificate must be signed by; its name must
  // match the host.
  std::string caFile;
  // Why the CA file may not be trusted ("the CA file is not trusted: ..."): the port
  // does not open. "" when it may.
  std::string caProblem;
  // How much later than a local line the network makes a reply (its mapping's network-ms):
  // the port opened says so to the protocol above it (SerialPort::replyAllowance).
  std::chrono::milliseconds allowance{0};
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_NETWORK_TARGET_H
