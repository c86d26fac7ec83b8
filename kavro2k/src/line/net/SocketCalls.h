// The few system calls a TCP connection to a serial device server takes, one file per
// system (posix/SocketCallsPosix.cpp, win32/SocketCallsWin32.cpp). None of them waits
// longer than it is told or reads a clock: the connection's logic above them (Socket.cpp,
// TcpStream.cpp) keeps the time, on the clock it is given.
#ifndef KAVRO2K_SOCKET_CALLS_H
#define KAVRO2K_SOCKET_CALLS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavro::k2k::sockets {

// A file descriptor on POSIX, a SOCKET on Windows (INVALID_SOCKET is all ones).
using Handle = std::intptr_t;
inline constexpr Handle kNoSocket = -1;

// A socket address as the system gives it (sockaddr_in or sockaddr_in6).
struct Address {
  int family = 0;
  std::size_t length = 0;
  std::array<std::byte, 128> bytes{};
};

// Whatever the system needs before its first socket (Winsock's start); false when it cannot.
bool StartSockets();

// A TCP socket that does not block and is not inherited; kNoSocket when there is none.
Handle OpenStream(int family);
void CloseSocket(Handle handle);
// No Nagle delay, keepalive probes a few seconds apart, and on Linux a limit on
// unacknowledged data, so that a link that vanishes without a word is found within seconds.
void TuneForLine(Handle handle);

enum class Connecting { Done, Pending, Refused, Failed };
// Starts connecting: Done at once (rare), Pending, or why not.
Connecting StartConnect(Handle handle, const Address& address);
// Once a Pending socket is ready: Done, or why not.
Connecting FinishConnect(Handle handle);

// One socket polled for reading or writing; `ready` is set when it is ready, or in error
// (the next call finds out which).
struct Watch {
  Handle handle = kNoSocket;
  bool write = false;
  bool ready = false;
};
enum class Polled { Ready, TimedOut, Interrupted, Failed };
Polled Poll(std::span<Watch> watches, int ms);

// So many bytes (> 0), none now (0: it would block), or the connection is gone (< 0; the
// peer closing it is Gone too when receiving).
long SendSome(Handle handle, std::span<const std::uint8_t> bytes);
long ReceiveSome(Handle handle, std::span<std::uint8_t> buffer);

}  // namespace kavro::k2k::sockets

#endif  // KAVRO2K_SOCKET_CALLS_H
