// A TCP connection to a serial device server, set for a line's small exchanges: no Nagle
// delay, keepalive probes a few seconds apart, and on Linux a limit on unacknowledged data,
// so that a link that vanishes without a word is found within seconds, not hours.
#ifndef KAVRO2K_SOCKET_H
#define KAVRO2K_SOCKET_H

#include <memory>
#include <string>

#include "SerialPort.h"
#include "net/ByteStream.h"

namespace kavro::k2k {

// Connects to `host` (a name, looked up now, or an address) at `port` by `deadline`;
// nullptr when it cannot (`why`: Missing for a name that does not resolve or nobody
// listening, Failed otherwise).
std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, std::uint16_t port,
                                       Clock::time_point deadline, OpenResult& why);

}  // namespace kavro::k2k

#endif  // KAVRO2K_SOCKET_H
