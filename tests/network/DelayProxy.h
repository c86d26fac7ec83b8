// A TCP proxy on the loopback that holds every piece of data for a delay plus a random
// jitter in each direction, in order: the network between the library and a serial device
// server, slower than a local line (this kernel has no netem). It takes one connection after
// another, so a client that reconnects goes through it again.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class DelayProxy {
 public:
  DelayProxy(std::uint16_t target, std::chrono::milliseconds delay,
             std::chrono::milliseconds jitter);
  ~DelayProxy();
  std::uint16_t port() const { return port_; }

 private:
  void Accept();
  void Carry(int from, int to, unsigned seed);

  std::uint16_t target_;
  std::chrono::milliseconds delay_, jitter_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> carriers_;
};
