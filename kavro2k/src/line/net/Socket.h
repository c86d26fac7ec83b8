// A TCP connection to a serial device server, set for a line's small exchanges (no Nagle
// delay, keepalive probes a few seconds apart). The logic is here and in Socket.cpp and
// TcpStream.cpp, with no system in it; the system calls are behind SocketCalls.h and
// NameLookup.h, one file each per system (posix/, win32/).
#ifndef KAVRO2K_SOCKET_H
#define KAVRO2K_SOCKET_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "SerialPort.h"
#include "net/ByteStream.h"

namespace kavro::k2k {

// While one address has not answered, the next is tried this long after it (RFC 8305's
// connection attempt delay), so that a dead address never hides a working one.
inline constexpr std::chrono::milliseconds kNextAddressDelay{250};

// Connects to `host` (a name, looked up now, or an address) at `port` by `deadline`, a time
// of `clock`, which the connection keeps its time by from then on; nullptr when it cannot
// (`why`: Missing for a name that does not resolve or nobody listening, Failed otherwise;
// `reason`: the same in words).
// A name's addresses are tried in turn, alternating IPv6 and IPv4, each started
// kNextAddressDelay after the last or as soon as that one fails, all racing until the first
// connects.
std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, std::uint16_t port,
                                       LineClock& clock, Clock::time_point deadline,
                                       OpenResult& why, std::string& reason);

}  // namespace kavro::k2k

#endif  // KAVRO2K_SOCKET_H
