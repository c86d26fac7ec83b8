// Names looked up with c-ares, driven by this thread's own poll until the deadline; the
// channel is destroyed before the call returns, which ends every query it had going. The
// system's getaddrinfo has no deadline (only a thread left behind could bound it), so it
// is used here for addresses alone, which it reads without asking anyone.
#include <ares.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "net/NameLookup.h"

namespace kavro::k2k {
namespace {

std::vector<sockets::Address> NumericAddress(const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* first = nullptr;
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &first) != 0) return {};
  std::vector<sockets::Address> addresses;
  for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
    sockets::Address address;
    address.family = entry->ai_family;
    address.length = std::min<std::size_t>(entry->ai_addrlen, address.bytes.size());
    std::memcpy(address.bytes.data(), entry->ai_addr, address.length);
    addresses.push_back(address);
  }
  freeaddrinfo(first);
  return addresses;
}

struct Answer {
  bool done = false;
  std::vector<sockets::Address> addresses;
};

void Answered(void* argument, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto& answer = *static_cast<Answer*>(argument);
  answer.done = true;
  if (status == ARES_SUCCESS && result) {
    for (const ares_addrinfo_node* node = result->nodes; node; node = node->ai_next) {
      sockets::Address address;
      address.family = node->ai_family;
      address.length = std::min<std::size_t>(node->ai_addrlen, address.bytes.size());
      std::memcpy(address.bytes.data(), node->ai_addr, address.length);
      answer.addresses.push_back(address);
    }
  }
  if (result) ares_freeaddrinfo(result);
}

bool StartAres() {
  static const bool started = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
  return started;
}

// Milliseconds to `deadline` for poll, rounded up, at most c-ares' own next timeout.
int WaitMs(ares_channel channel, LineClock& clock, Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.Now()).count();
  int ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
  timeval most{ms / 1000, (ms % 1000) * 1000};
  timeval next{};
  if (const timeval* wait = ares_timeout(channel, &most, &next)) {
    ms = std::min<int>(ms, static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000));
  }
  return ms;
}

// Runs the channel's queries until `answer` is done or the deadline passes.
void RunUntil(ares_channel channel, const Answer& answer, LineClock& clock,
              Clock::time_point deadline) {
  while (!answer.done && clock.Now() < deadline) {
    std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
    const int wanted = ares_getsock(channel, sockets.data(), ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> entries;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = 0;
      if (ARES_GETSOCK_READABLE(wanted, i)) events |= POLLIN;
      if (ARES_GETSOCK_WRITABLE(wanted, i)) events |= POLLOUT;
      if (events != 0) entries.push_back({sockets[static_cast<std::size_t>(i)], events, 0});
    }
    const int ready = poll(entries.data(), entries.size(), WaitMs(channel, clock, deadline));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) {
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);  // its timeouts
      continue;
    }
    for (const pollfd& entry : entries) {
      if (entry.revents == 0) continue;
      const bool readable = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      const bool writable = (entry.revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
      ares_process_fd(channel, readable ? entry.fd : ARES_SOCKET_BAD,
                      writable ? entry.fd : ARES_SOCKET_BAD);
    }
  }
}

}  // namespace

std::vector<sockets::Address> LookUpHost(const std::string& host, std::uint16_t port,
                                         LineClock& clock, Clock::time_point deadline) {
  const std::string service = std::to_string(port);
  if (auto numeric = NumericAddress(host, service); !numeric.empty()) return numeric;
  ares_channel channel = nullptr;
  if (!StartAres() || ares_init(&channel) != ARES_SUCCESS) return {};
  Answer answer;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  ares_getaddrinfo(channel, host.c_str(), service.c_str(), &hints, Answered, &answer);
  RunUntil(channel, answer, clock, deadline);
  // Ends what is still going; its callback runs now, on this thread, with an error.
  ares_destroy(channel);
  return answer.addresses;
}

}  // namespace kavro::k2k
