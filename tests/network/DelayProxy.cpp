/*
 * Relays TCP connections to a target port and holds back what passes through. An acceptor thread
 * pairs each client with a new connection to the target and starts two carriers, one per
 * direction. A carrier reads and stamps pieces with a due time, while its own writer thread sends
 * them when due.
 */
#include "DelayProxy.h"

#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <random>

namespace {

void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

DelayProxy::DelayProxy(std::uint16_t target, std::chrono::milliseconds delay,
                       std::chrono::milliseconds jitter)
    : target_(target), delay_(delay), jitter_(jitter) {
  listener_ = kavro::test::ListenOnLoopback(port_);
  if (listener_ < 0) return;
  acceptor_ = std::thread([this] { Accept(); });
}

// The acceptor is joined first, so no socket or carrier can be added afterwards. Shutting the
// sockets down wakes carriers blocked in recv; closing waits until they are joined, so no
// descriptor is reused under them.
DelayProxy::~DelayProxy() {
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  {
    const std::lock_guard guard(mutex_);
    for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& carrier : carriers_) carrier.join();
  for (int fd : sockets_) close(fd);
  close(listener_);
}

void DelayProxy::Accept() {
  // Each direction gets its own seed: 1 and 2 for the first relayed connection, 3 and 4 for the
  // next.
  unsigned seed = 1;
  while (!stopping_) {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = kavro::test::ConnectToLoopback(target_);
    if (server < 0) {
      close(client);
      continue;
    }
    NoDelay(client);
    const std::lock_guard guard(mutex_);
    sockets_.insert(sockets_.end(), {client, server});
    carriers_.emplace_back([this, client, server, seed] { Carry(client, server, seed); });
    carriers_.emplace_back([this, client, server, seed] { Carry(server, client, seed + 1); });
    seed += 2;
  }
}

// Reads from `from` and writes to `to`, each piece no sooner than its delay after it came
// and never before the piece in front of it.
void DelayProxy::Carry(int from, int to, unsigned seed) {
  using Clock = std::chrono::steady_clock;
  struct Piece {
    Clock::time_point due;
    std::vector<char> bytes;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> queue;
  bool ended = false;
  std::thread writer([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      // Pieces still queued when reading ends are sent before the writer stops.
      changed.wait(lock, [&] { return ended || !queue.empty(); });
      if (queue.empty()) break;
      const Clock::time_point due = queue.front().due;
      // The constant false predicate keeps new arrivals from cutting the wait short, and the lock
      // is free meanwhile for the reader.
      if (changed.wait_until(lock, due, [] { return false; })) continue;
      Piece piece = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      const bool sent = send(to, piece.bytes.data(), piece.bytes.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(piece.bytes.size());
      lock.lock();
      if (!sent) break;
    }
    // Passes on the end of the stream in this direction alone; the other can go on.
    shutdown(to, SHUT_WR);
  });
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> jitter(0, static_cast<int>(jitter_.count()));
  Clock::time_point last{};
  for (;;) {
    char buffer[4096];
    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    // With a 20 ms delay, a piece read at 0 drawing 10 is due at 30; one read at 5 drawing 0 moves
    // from 25 to 30.
    const Clock::time_point due =
        std::max(last, Clock::now() + delay_ + std::chrono::milliseconds(jitter(random)));
    last = due;
    const std::lock_guard guard(mutex);
    queue.push_back(Piece{due, std::vector<char>(buffer, buffer + n)});
    changed.notify_all();
  }
  {
    const std::lock_guard guard(mutex);
    ended = true;
    changed.notify_all();
  }
  writer.join();
}
