// TCP on Winsock.
// In this order, before anything that may bring in windows.h.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
// clang-format on

#include <vector>

#include "net/SocketCalls.h"

namespace kavro::k2k::sockets {
namespace {

// Keepalive: the first probe after this much silence, then one a second.
constexpr ULONG kKeepIdleMs = 2000;
// The keepalive call below takes no probe count, so how many go unanswered before the connection
// ends is left to the system.
constexpr ULONG kKeepIntervalMs = 1000;

SOCKET Socket(Handle handle) {
  return static_cast<SOCKET>(handle);
}

// A non-blocking connect under way reports WSAEWOULDBLOCK on Winsock, the same code as a send or
// recv that has to wait.
bool WouldBlock(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

Connecting Failure(int error) {
  return error == WSAECONNREFUSED ? Connecting::Refused : Connecting::Failed;
}

}  // namespace

bool StartSockets() {
  // The static runs WSAStartup once, on the first call, even with several threads calling; later
  // calls get the kept result, so a failure is not tried again. Other Winsock calls need this to
  // have succeeded first.
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

Handle OpenStream(int family) {
  const SOCKET socket = ::socket(family, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return kNoSocket;
  u_long on = 1;
  // Any nonzero value turns on non-blocking mode, on which the "0 for not now" results of SendSome
  // and ReceiveSome depend.
  if (ioctlsocket(socket, FIONBIO, &on) != 0) {
    closesocket(socket);
    return kNoSocket;
  }
  return static_cast<Handle>(socket);
}

void CloseSocket(Handle handle) {
  closesocket(Socket(handle));
}

void TuneForLine(Handle handle) {
  const int on = 1;
  setsockopt(Socket(handle), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
             sizeof on);
  // The leading 1 switches keepalive on, so SO_KEEPALIVE needs no call of its own; both times are
  // in milliseconds.
  tcp_keepalive values{1, kKeepIdleMs, kKeepIntervalMs};
  DWORD returned = 0;
  WSAIoctl(Socket(handle), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned,
           nullptr, nullptr);
}

Connecting StartConnect(Handle handle, const Address& address) {
  if (connect(Socket(handle), reinterpret_cast<const sockaddr*>(address.bytes.data()),
              static_cast<int>(address.length)) == 0) {
    return Connecting::Done;
  }
  // Winsock keeps its error per thread and not in errno, and a later call may overwrite it, so it
  // is fetched straight away.
  const int error = WSAGetLastError();
  return WouldBlock(error) ? Connecting::Pending : Failure(error);
}

// Call it once Poll shows the handle writable, because an error of 0 is taken as connected and a
// connect still going has no error yet.
Connecting FinishConnect(Handle handle) {
  int error = 0;
  int size = sizeof error;
  if (getsockopt(Socket(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
      0) {
    return Connecting::Failed;
  }
  return error == 0 ? Connecting::Done : Failure(error);
}

Polled Poll(std::span<Watch> watches, int ms) {
  std::vector<WSAPOLLFD> entries;
  entries.reserve(watches.size());
  for (const Watch& watch : watches) {
    entries.push_back(
        {Socket(watch.handle), static_cast<short>(watch.write ? POLLOUT : POLLIN), 0});
  }
  const int ready = WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), ms);
  // Every failure is Failed here; there is no signal case, so Interrupted does not come from this
  // version.
  if (ready < 0) return Polled::Failed;
  // Error and hang-up bits count as ready too, so that the caller goes on to the call that reports
  // them.
  for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = entries[i].revents != 0;
  return ready > 0 ? Polled::Ready : Polled::TimedOut;
}

long SendSome(Handle handle, std::span<const std::uint8_t> bytes) {
  const int sent = send(Socket(handle), reinterpret_cast<const char*>(bytes.data()),
                        static_cast<int>(bytes.size()), 0);
  if (sent > 0) return sent;
  // The last error is read only when send returned a negative value, as it means nothing
  // otherwise; a result of 0 falls through to -1.
  return sent < 0 && WouldBlock(WSAGetLastError()) ? 0 : -1;
}

long ReceiveSome(Handle handle, std::span<std::uint8_t> buffer) {
  const int got = recv(Socket(handle), reinterpret_cast<char*>(buffer.data()),
                       static_cast<int>(buffer.size()), 0);
  if (got > 0) return got;
  // 0 from recv means the peer has closed its side, so it turns into -1, while WSAEWOULDBLOCK
  // turns into 0. An empty buffer would also read as a close.
  return got < 0 && WouldBlock(WSAGetLastError()) ? 0 : -1;
}

}  // namespace kavro::k2k::sockets
