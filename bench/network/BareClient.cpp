#include "BareClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <span>

#include "common/protocol/Frame.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251;

int Connect(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// The server's Telnet commands taken out of what it sends, IAC IAC made one byte again.
class TelnetFilter {
 public:
  bool Data(std::uint8_t byte) {
    switch (state_) {
      case State::Data:
        if (byte != kIac) return true;
        state_ = State::Iac;
        return false;
      case State::Iac:
        state_ = byte == kIac    ? State::Data
                 : byte == kSb   ? State::Sb
                 : byte >= kWill ? State::Option
                                 : State::Data;
        return byte == kIac;
      case State::Option:
        state_ = State::Data;
        return false;
      case State::Sb:
        if (byte == kIac) state_ = State::SbIac;
        return false;
      case State::SbIac:
        state_ = byte == kSe ? State::Data : State::Sb;
        return false;
    }
    return false;
  }

 private:
  enum class State { Data, Iac, Option, Sb, SbIac } state_ = State::Data;
};

}  // namespace

std::vector<double> BareCommands(std::uint16_t port, bool telnet, int rounds, int& failed) {
  std::vector<double> times;
  failed = 0;
  const int fd = Connect(port);
  if (fd < 0) {
    failed = rounds;
    return times;
  }
  std::array<std::uint8_t, 33> message{};
  for (int i = 0; i < 32; ++i) message[i] = static_cast<std::uint8_t>('A' + i % 26);
  message[32] = 2;
  TelnetFilter filter;
  for (int i = 0; i < rounds; ++i) {
    const auto request = kavro::protocol::MakeRequest(1, 104, message, i % 2 == 1);
    std::array<std::uint8_t, kavro::protocol::kMaxFrame> wire{};
    const std::size_t size = kavro::protocol::EncodeFrame(request, wire);
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : std::span(wire).first(size)) {
      out.push_back(b);
      if (telnet && b == kIac) out.push_back(kIac);
    }
    const auto start = Clock::now();
    bool replied =
        send(fd, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
    kavro::protocol::FrameDecoder decoder;
    bool done = false;
    while (replied && !done) {
      pollfd readable{fd, POLLIN, 0};
      std::array<std::uint8_t, 256> buffer{};
      const ssize_t got =
          poll(&readable, 1, 1000) == 1 ? recv(fd, buffer.data(), buffer.size(), 0) : -1;
      if (got <= 0) {
        replied = false;
        break;
      }
      for (std::uint8_t b : std::span(buffer).first(static_cast<std::size_t>(got))) {
        if (telnet && !filter.Data(b)) continue;
        if (decoder.Push(b) == kavro::protocol::FrameDecoder::Result::Complete &&
            decoder.frame().isReply()) {
          done = true;
        }
      }
    }
    if (replied) {
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    } else {
      ++failed;
    }
  }
  close(fd);
  return times;
}
