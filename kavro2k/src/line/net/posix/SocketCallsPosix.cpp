// TCP on POSIX sockets.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "net/SocketCalls.h"

namespace kavro::k2k::sockets {
namespace {

// Keepalive: the first probe after this much silence, then one a second; data
// unacknowledged this long ends the connection.
constexpr int kKeepIdleSeconds = 2;
constexpr int kKeepIntervalSeconds = 1;
// Two seconds of silence and three unanswered probes a second apart make about 5 s, the same span
// as the 5000 ms allowed for unacknowledged data.
constexpr int kKeepCount = 3;
constexpr unsigned kUnacknowledgedMs = 5000;

int Fd(Handle handle) {
  return static_cast<int>(handle);
}

// EINPROGRESS comes from a connect under way, the other two from send and recv, so one test serves
// all three calls.
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

Connecting Failure(int error) {
  return error == ECONNREFUSED ? Connecting::Refused : Connecting::Failed;
}

}  // namespace

bool StartSockets() {
  return true;
}

Handle OpenStream(int family) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kNoSocket;
  // The flags are read first so that O_NONBLOCK is added to them and replaces none.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    close(fd);
    return kNoSocket;
  }
  return fd;
}

void CloseSocket(Handle handle) {
  close(Fd(handle));
}

void TuneForLine(Handle handle) {
  const int fd = Fd(handle);
  const int on = 1;
  // Small writes go out at once instead of waiting for earlier data to be acknowledged.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof kKeepIdleSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds, sizeof kKeepIntervalSeconds);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
#endif
#if defined(TCP_USER_TIMEOUT)
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs);
#endif
}

Connecting StartConnect(Handle handle, const Address& address) {
  if (connect(Fd(handle), reinterpret_cast<const sockaddr*>(address.bytes.data()),
              static_cast<socklen_t>(address.length)) == 0) {
    return Connecting::Done;
  }
  const int error = errno;
  // A connect broken off by a signal carries on in the kernel, so EINTR counts as pending and the
  // call is not repeated.
  return WouldBlock(error) || error == EINTR ? Connecting::Pending : Failure(error);
}

// Meant for after Poll has shown the handle writable: SO_ERROR also reads 0 while the connect is
// still going, which would pass for Done. Reading it clears it, so a failure is told once.
Connecting FinishConnect(Handle handle) {
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(Fd(handle), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Connecting::Failed;
  return error == 0 ? Connecting::Done : Failure(error);
}

Polled Poll(std::span<Watch> watches, int ms) {
  std::vector<pollfd> entries;
  entries.reserve(watches.size());
  for (const Watch& watch : watches) {
    entries.push_back({Fd(watch.handle), static_cast<short>(watch.write ? POLLOUT : POLLIN), 0});
  }
  const int ready = poll(entries.data(), entries.size(), ms);
  if (ready < 0) return errno == EINTR ? Polled::Interrupted : Polled::Failed;
  // POLLERR and POLLHUP arrive unasked and also set `ready`, so it can mean a failure that the
  // next call on the handle brings out. A timeout clears every `ready`; a failed poll leaves them
  // as they were.
  for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = entries[i].revents != 0;
  return ready > 0 ? Polled::Ready : Polled::TimedOut;
}

// Gives the count taken, which may be less than asked, 0 when the socket is full for now, and -1
// when the connection is over. `bytes` must not be empty, since a send of nothing returns 0 and
// comes out as -1.
long SendSome(Handle handle, std::span<const std::uint8_t> bytes) {
  for (;;) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE, which ends the
    // process by default.
    const ssize_t sent = send(Fd(handle), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) return static_cast<long>(sent);
    if (sent < 0 && errno == EINTR) continue;
    return sent < 0 && WouldBlock(errno) ? 0 : -1;
  }
}

long ReceiveSome(Handle handle, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t got = recv(Fd(handle), buffer.data(), buffer.size(), 0);
    if (got > 0) return static_cast<long>(got);
    if (got < 0 && errno == EINTR) continue;
    // A recv of 0 is the peer's orderly close and becomes -1, leaving 0 to mean only that nothing
    // has arrived yet.
    return got < 0 && WouldBlock(errno) ? 0 : -1;
  }
}

}  // namespace kavro::k2k::sockets
