// TCP on POSIX sockets and on Winsock: the two differ only in the few calls wrapped here.
#if defined(_WIN32)
// In this order, before anything that may bring in windows.h (the C++ library's threads do).
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
// clang-format on
#endif

#include "net/Socket.h"

#if !defined(_WIN32)
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace kavro::k2k {
namespace {

// Keepalive: the first probe after this much silence, then one a second; on Linux data
// unacknowledged this long ends the connection.
constexpr int kKeepIdleSeconds = 2;
constexpr int kKeepIntervalSeconds = 1;
constexpr int kKeepCount = 3;
constexpr unsigned kUnacknowledgedMs = 5000;

#if defined(_WIN32)
using Handle = SOCKET;
constexpr Handle kNone = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
int LastError() {
  return WSAGetLastError();
}
bool WouldBlock(int error) {
  return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}
bool Refused(int error) {
  return error == WSAECONNREFUSED;
}
void CloseSocket(Handle handle) {
  closesocket(handle);
}
int PollOne(PollEntry& entry, int ms) {
  return WSAPoll(&entry, 1, ms);
}
bool Interrupted(int /*error*/) {
  return false;
}
constexpr int kSendFlags = 0;

bool StartWinsock() {
  static const bool started = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool SetNonBlocking(Handle handle) {
  u_long on = 1;
  return ioctlsocket(handle, FIONBIO, &on) == 0;
}

Handle NewSocket(int family) {
  return socket(family, SOCK_STREAM, IPPROTO_TCP);
}

void SetKeepalive(Handle handle) {
  tcp_keepalive values{1, kKeepIdleSeconds * 1000u, kKeepIntervalSeconds * 1000u};
  DWORD returned = 0;
  WSAIoctl(handle, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
           nullptr);
}
#else
using Handle = int;
constexpr Handle kNone = -1;
using PollEntry = pollfd;
int LastError() {
  return errno;
}
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}
bool Refused(int error) {
  return error == ECONNREFUSED;
}
void CloseSocket(Handle handle) {
  close(handle);
}
int PollOne(PollEntry& entry, int ms) {
  return poll(&entry, 1, ms);
}
bool Interrupted(int error) {
  return error == EINTR;
}
constexpr int kSendFlags = MSG_NOSIGNAL;

bool StartWinsock() {
  return true;
}

bool SetNonBlocking(Handle handle) {
  const int flags = fcntl(handle, F_GETFL);
  return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

Handle NewSocket(int family) {
  return socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
}

void SetKeepalive(Handle handle) {
  const int on = 1;
  setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
#if defined(TCP_KEEPIDLE)
  setsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdleSeconds, sizeof kKeepIdleSeconds);
  setsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepIntervalSeconds,
             sizeof kKeepIntervalSeconds);
  setsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, &kKeepCount, sizeof kKeepCount);
#endif
#if defined(TCP_USER_TIMEOUT)
  setsockopt(handle, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs);
#endif
}
#endif

// Milliseconds to `deadline` for poll, rounded up; 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for `events`; Ok when ready (or in error: the next call finds out), else Timeout.
IoResult Wait(Handle handle, short events, Clock::time_point deadline) {
  for (;;) {
    PollEntry entry{};
    entry.fd = handle;
    entry.events = events;
    const int ready = PollOne(entry, MsLeft(deadline));
    if (ready > 0) return IoResult::Ok;
    if (ready == 0) return IoResult::Timeout;
    if (!Interrupted(LastError())) return IoResult::Gone;
  }
}

class TcpStream final : public ByteStream {
 public:
  explicit TcpStream(Handle handle) : handle_(handle) {}
  ~TcpStream() override { CloseSocket(handle_); }

  IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
    while (!bytes.empty()) {
      const auto sent = send(handle_, reinterpret_cast<const char*>(bytes.data()),
                             static_cast<int>(bytes.size()), kSendFlags);
      if (sent > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
        continue;
      }
      const int error = LastError();
      if (sent < 0 && Interrupted(error)) continue;
      if (sent == 0 || !WouldBlock(error)) return IoResult::Gone;
      if (const IoResult waited = Wait(handle_, POLLOUT, deadline); waited != IoResult::Ok) {
        return waited;
      }
    }
    return IoResult::Ok;
  }

  IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                   std::size_t& got) override {
    got = 0;
    for (;;) {
      if (const IoResult waited = Wait(handle_, POLLIN, deadline); waited != IoResult::Ok) {
        return waited;
      }
      const auto n =
          recv(handle_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
      if (n > 0) {
        got = static_cast<std::size_t>(n);
        return IoResult::Ok;
      }
      if (n == 0) return IoResult::Gone;  // the server closed the connection
      const int error = LastError();
      if (!Interrupted(error) && !WouldBlock(error)) return IoResult::Gone;
      if (Clock::now() >= deadline) return IoResult::Timeout;
    }
  }

 private:
  Handle handle_;
};

struct AddressList {
  addrinfo* first = nullptr;
  int error = 0;
};

#if defined(_WIN32)
// The lookup runs on a thread of its own that the caller stops waiting for at the deadline;
// whichever of the two finishes last frees the shared state.
struct Lookup {
  std::string host;
  std::string service;
  AddressList result;
  HANDLE done = nullptr;
  LONG holders = 2;
};

void Release(Lookup* lookup) {
  if (InterlockedDecrement(&lookup->holders) != 0) return;
  if (lookup->result.first) freeaddrinfo(lookup->result.first);
  CloseHandle(lookup->done);
  delete lookup;
}

DWORD WINAPI RunLookup(void* argument) {
  auto* lookup = static_cast<Lookup*>(argument);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  lookup->result.error =
      getaddrinfo(lookup->host.c_str(), lookup->service.c_str(), &hints, &lookup->result.first);
  SetEvent(lookup->done);
  Release(lookup);
  return 0;
}

AddressList LookUpName(const std::string& host, const std::string& service,
                       Clock::time_point deadline) {
  auto* lookup = new Lookup{host, service, {}, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  const HANDLE thread =
      lookup->done ? CreateThread(nullptr, 0, RunLookup, lookup, 0, nullptr) : nullptr;
  if (!thread) {
    lookup->holders = 1;
    Release(lookup);
    return {nullptr, EAI_FAIL};
  }
  CloseHandle(thread);
  AddressList result{nullptr, EAI_AGAIN};
  if (WaitForSingleObject(lookup->done, static_cast<DWORD>(MsLeft(deadline))) == WAIT_OBJECT_0) {
    result = std::exchange(lookup->result, {});
  }
  Release(lookup);
  return result;
}
#else
struct Lookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  AddressList result;
  ~Lookup() {
    if (result.first) freeaddrinfo(result.first);
  }
};

// getaddrinfo has no time limit of its own: it runs on a thread that the caller stops
// waiting for at the deadline.
AddressList LookUpName(const std::string& host, const std::string& service,
                       Clock::time_point deadline) {
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, service] {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* first = nullptr;
      const int error = getaddrinfo(host.c_str(), service.c_str(), &hints, &first);
      const std::lock_guard guard(lookup->mutex);
      lookup->result = {first, error};
      lookup->done = true;
      lookup->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return {nullptr, EAI_FAIL};
  }
  std::unique_lock guard(lookup->mutex);
  if (!lookup->finished.wait_until(guard, deadline, [&] { return lookup->done; })) {
    return {nullptr, EAI_AGAIN};
  }
  return std::exchange(lookup->result, {});
}
#endif

AddressList Resolve(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  const std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  AddressList numeric;
  numeric.error = getaddrinfo(host.c_str(), service.c_str(), &hints, &numeric.first);
  if (numeric.error == 0) return numeric;
  return LookUpName(host, service, deadline);
}

// One address: connected by the deadline, or kNone with `refused` set when nobody listens.
Handle ConnectTo(const addrinfo& address, Clock::time_point deadline, bool& refused) {
  const Handle handle = NewSocket(address.ai_family);
  if (handle == kNone) return kNone;
  if (!SetNonBlocking(handle)) {
    CloseSocket(handle);
    return kNone;
  }
  if (connect(handle, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    int error = LastError();
    if (!WouldBlock(error) || Wait(handle, POLLOUT, deadline) != IoResult::Ok) {
      refused = refused || Refused(error);
      CloseSocket(handle);
      return kNone;
    }
    socklen_t size = sizeof error;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
        error != 0) {
      refused = refused || Refused(error);
      CloseSocket(handle);
      return kNone;
    }
  }
  return handle;
}

}  // namespace

std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, std::uint16_t port,
                                       Clock::time_point deadline, OpenResult& why) {
  why = OpenResult::Failed;
  if (!StartWinsock()) return nullptr;
  AddressList addresses = Resolve(host, port, deadline);
  if (addresses.error != 0 || !addresses.first) {
    why = OpenResult::Missing;
    return nullptr;
  }
  Handle handle = kNone;
  bool refused = false;
  for (const addrinfo* address = addresses.first; address && handle == kNone;
       address = address->ai_next) {
    handle = ConnectTo(*address, deadline, refused);
  }
  freeaddrinfo(addresses.first);
  if (handle == kNone) {
    if (refused) why = OpenResult::Missing;
    return nullptr;
  }
  const int on = 1;
  setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  SetKeepalive(handle);
  return std::make_unique<TcpStream>(handle);
}

}  // namespace kavro::k2k
