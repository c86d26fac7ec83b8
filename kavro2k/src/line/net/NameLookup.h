// A server's host name looked up within a deadline, on the caller's thread: no lookup goes
// on after the call returns. posix/NameLookupAres.cpp asks the resolvers of
// /etc/resolv.conf and reads /etc/hosts through c-ares; win32/NameLookupWin32.cpp asks
// Windows with GetAddrInfoExW, cancelled at the deadline.
#ifndef KAVRO2K_NAME_LOOKUP_H
#define KAVRO2K_NAME_LOOKUP_H

#include <cstdint>
#include <string>
#include <vector>

#include "SerialPort.h"
#include "net/SocketCalls.h"

namespace kavro::k2k {

// The addresses of `host` (an address itself, or a name) at `port`, best first as the system
// orders them; none when the name does not resolve by `deadline`, a time of `clock`.
std::vector<sockets::Address> LookUpHost(const std::string& host, std::uint16_t port,
                                         LineClock& clock, Clock::time_point deadline);

}  // namespace kavro::k2k

#endif  // KAVRO2K_NAME_LOOKUP_H
