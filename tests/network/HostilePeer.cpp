#include "HostilePeer.h"

#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <span>
#include <vector>

#include "common/protocol/Frame.h"

namespace {

using kavro::protocol::Frame;
using kavro::protocol::ReplyKind;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kIac = 255, kSe = 240, kNop = 241, kSb = 250, kWill = 251, kWont = 252,
                       kDo = 253, kDont = 254;
constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPortOption = 44;
constexpr std::uint8_t kNotifyLineState = 106, kNotifyModemState = 107;
constexpr std::uint8_t kServerOffset = 100;
constexpr int kLineSettings = 5;  // speed, data size, parity, stop size, control
// Noise is topped up this much at a time, whole units only, so that an answer always goes
// out between two of them.
constexpr std::size_t kNoiseBatch = 64 * 1024;
constexpr std::uint8_t kPoll = 207;
// A library the noise holds shows as a call past its bound, not as a test that never ends.
constexpr auto kLongestNoise = std::chrono::seconds(5);

void Append(std::string& out, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) out.push_back(static_cast<char>(b));
}

}  // namespace

// One client's connection: the client's Telnet (or raw) bytes in, answers and noise out.
class HostilePeer::Connection {
 public:
  Connection(HostilePeer& peer, int fd) : peer_(peer), fd_(fd), first_(peer.connections_ == 1) {
    const PeerBehaviour behaviour = peer_.behaviour();
    if (behaviour.dataBeforeAgreeing) {
      // A stale reply from some earlier exchange and bytes that are no frame.
      const Frame stale = kavro::protocol::MakeReply(
          kavro::protocol::MakeRequest(1, kPoll, {}, true), ReplyKind::NoEvent);
      QueueFrame(stale, behaviour.rfc2217);
      Append(replies_, {0x00, 0x13, 0xA5, 0x01});
    }
    noisy_ = behaviour.noiseWhileOpening;
  }

  // Serves until the client closes, the peer stops or the connection is to be dropped.
  void Run() {
    while (!peer_.stopping_) {
      const PeerBehaviour behaviour = peer_.behaviour();
      if (behaviour.noise != noise_) ChangeNoise(behaviour.noise);
      const bool trickling = behaviour.trickle.count() > 0;
      if (out_.empty()) Refill(behaviour);
      pollfd events{fd_, POLLIN, 0};
      int wait = 10;
      if (!out_.empty()) {
        if (!trickling) {
          events.events |= POLLOUT;
        } else {
          const auto due =
              std::chrono::duration_cast<std::chrono::milliseconds>(nextTrickle_ - Clock::now());
          if (due.count() <= 0) {
            events.events |= POLLOUT;
          } else {
            wait = static_cast<int>(std::min<std::int64_t>(due.count(), 10));
          }
        }
      }
      if (poll(&events, 1, wait) < 0) return;
      if ((events.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
          (events.revents & POLLIN) == 0) {
        return;
      }
      if ((events.revents & POLLIN) != 0 && !Receive(behaviour)) return;
      if ((events.revents & POLLOUT) != 0) {
        const std::size_t size = trickling ? 1 : out_.size();
        const ssize_t sent = send(fd_, out_.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (sent > 0) out_.erase(0, static_cast<std::size_t>(sent));
        nextTrickle_ = Clock::now() + behaviour.trickle;
        if (out_.empty() && closeWhenSent_) return;
      }
    }
  }

 private:
  // The client's bytes: Telnet commands and subnegotiations answered, line data decoded
  // into the terminal's requests. False once the client has closed.
  bool Receive(const PeerBehaviour& behaviour) {
    std::array<std::uint8_t, 4096> buffer{};
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (!behaviour.rfc2217) noisy_ = true;  // raw: the open is over once the client speaks
    for (std::uint8_t byte : std::span(buffer.data(), static_cast<std::size_t>(got))) {
      if (behaviour.rfc2217) {
        Telnet(byte, behaviour);
      } else {
        LineByte(byte, behaviour);
      }
    }
    return true;
  }

  void Telnet(std::uint8_t byte, const PeerBehaviour& behaviour) {
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Iac;
        } else {
          LineByte(byte, behaviour);
        }
        return;
      case State::Iac:
        if (byte == kIac) {
          state_ = State::Data;
          LineByte(byte, behaviour);
        } else if (byte == kSb) {
          state_ = State::SbOption;
          sb_.clear();
        } else if (byte >= kWill && byte <= kDont) {
          verb_ = byte;
          state_ = State::Option;
        } else {
          state_ = State::Data;
        }
        return;
      case State::Option:
        state_ = State::Data;
        if (behaviour.refuseComPort && byte == kComPortOption) {
          Append(replies_, {kIac, verb_ == kWill ? kDont : kWont, byte});
        } else if (behaviour.agree) {
          Negotiate(verb_, byte);
        }
        return;
      case State::SbOption:
        sb_.push_back(byte);
        state_ = State::Sb;
        return;
      case State::Sb:
        if (byte == kIac) {
          state_ = State::SbIac;
        } else {
          sb_.push_back(byte);
        }
        return;
      case State::SbIac:
        if (byte == kSe) {
          state_ = State::Data;
          if (behaviour.agree) AnswerSubnegotiation(behaviour);
        } else {
          sb_.push_back(byte);
          state_ = State::Sb;
        }
        return;
    }
  }

  void Negotiate(std::uint8_t verb, std::uint8_t option) {
    const bool wanted = option == kComPortOption || option == kBinary ||
                        (verb == kDo && option == kSuppressGoAhead);
    if (verb == kWill) Append(replies_, {kIac, wanted ? kDo : kDont, option});
    if (verb == kDo) Append(replies_, {kIac, wanted ? kWill : kWont, option});
  }

  // A COM-PORT command is answered with its code + 100 and the value asked for.
  void AnswerSubnegotiation(const PeerBehaviour& behaviour) {
    if (sb_.size() < 2 || sb_[0] != kComPortOption) return;
    constexpr std::uint8_t kSetBaudRate = 1;
    if (sb_[1] == kSetBaudRate && behaviour.setSpeed != 0 && sb_.size() == 6) {
      for (int i = 0; i < 4; ++i)
        sb_[2 + i] = static_cast<std::uint8_t>(behaviour.setSpeed >> (24 - 8 * i));
    }
    Append(replies_,
           {kIac, kSb, kComPortOption, static_cast<std::uint8_t>(sb_[1] + kServerOffset)});
    Escape(std::span(sb_).subspan(2), replies_);
    Append(replies_, {kIac, kSe});
    // A connection made again is noisy as soon as its line is set, in the reconnecting
    // call's open as a real server's noise would be.
    if (++settingsAnswered_ >= kLineSettings && !first_) noisy_ = true;
  }

  void LineByte(std::uint8_t byte, const PeerBehaviour& behaviour) {
    // The first open is over once the line is set and the client speaks on it: noise from
    // then on falls in the calls, never in InicializaCom's last answers.
    if (settingsAnswered_ >= kLineSettings) noisy_ = true;
    if (decoder_.Push(byte) != kavro::protocol::FrameDecoder::Result::Complete) return;
    const Frame request = decoder_.frame();
    if (request.isReply() || request.address != kTerminalAddress || !behaviour.answer) return;
    Frame reply;
    bool event = false;
    if (request.isReset()) {
      const std::uint8_t token[] = {request.data[0]};
      reply = kavro::protocol::MakeReply(request, ReplyKind::ResetAck, token);
    } else if (request.code == kPoll) {
      kavro::protocol::EventRecord record;
      event = peer_.TakeEvent(record);
      reply = event ? kavro::protocol::MakeReply(request, ReplyKind::Event, record)
                    : kavro::protocol::MakeReply(request, ReplyKind::NoEvent);
    } else {
      reply = kavro::protocol::MakeReply(request, ReplyKind::Ack);
    }
    QueueFrame(reply, behaviour.rfc2217);
    if (behaviour.answerTwice) QueueFrame(reply, behaviour.rfc2217);
    if (event && behaviour.closeAfterEvent) {
      closeWhenSent_ = true;
      peer_.WentSilent();
    }
  }

  void QueueFrame(const Frame& frame, bool telnet) {
    std::array<std::uint8_t, kavro::protocol::kMaxFrame> wire{};
    const std::size_t size = kavro::protocol::EncodeFrame(frame, wire);
    if (telnet) {
      Escape(std::span(wire).first(size), replies_);
    } else {
      replies_.append(reinterpret_cast<const char*>(wire.data()), size);
    }
  }

  static void Escape(std::span<const std::uint8_t> bytes, std::string& out) {
    for (std::uint8_t b : bytes) {
      out.push_back(static_cast<char>(b));
      if (b == kIac) out.push_back(static_cast<char>(kIac));
    }
  }

  // Answers first, then noise in whole units; while a subnegotiation is left open the
  // answers wait behind it, as they would behind a server that streams one.
  void Refill(const PeerBehaviour& behaviour) {
    if (!inSubnegotiation_) {
      out_ = std::move(replies_);
      replies_.clear();
    }
    if (!out_.empty() || closeWhenSent_ || !noisy_) return;
    if (noiseStarted_ == Clock::time_point{}) noiseStarted_ = Clock::now();
    if (Clock::now() - noiseStarted_ > kLongestNoise) return;
    const bool trickling = behaviour.trickle.count() > 0;
    const std::size_t batch = trickling ? 1 : kNoiseBatch;
    switch (noise_) {
      case Noise::None:
        return;
      case Noise::IacNop:
        while (out_.size() < batch) Append(out_, {kIac, kNop});
        return;
      case Noise::SubnegotiationBody:
        if (!inSubnegotiation_) {
          Append(out_, {kIac, kSb, kComPortOption, 1});
          inSubnegotiation_ = true;
        }
        out_.append(batch, '\x01');
        return;
      case Noise::ComPortNotifications:
        while (out_.size() < batch) {
          lineState_ = !lineState_;
          if (lineState_) {
            Append(out_, {kIac, kSb, kComPortOption, kNotifyLineState, 0x60, kIac, kSe});
          } else {
            Append(out_, {kIac, kSb, kComPortOption, kNotifyModemState, 0xB0, kIac, kSe});
          }
        }
        return;
      case Noise::RawBytes:
        out_.append(batch, '\0');
        return;
      case Noise::UnterminatedSubnegotiation:
        if (!inSubnegotiation_) {
          Append(out_, {kIac, kSb, kComPortOption, kNotifyLineState, 0x60, 0x61});
          inSubnegotiation_ = true;
        }
        return;
    }
  }

  // A body flood that stops ends its subnegotiation; one left unterminated stays so.
  void ChangeNoise(Noise noise) {
    if (noise_ == Noise::SubnegotiationBody && inSubnegotiation_) {
      replies_.insert(0, std::string{static_cast<char>(kIac), static_cast<char>(kSe)});
      inSubnegotiation_ = false;
    }
    noise_ = noise;
  }

  enum class State { Data, Iac, Option, SbOption, Sb, SbIac };

  HostilePeer& peer_;
  int fd_;
  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::vector<std::uint8_t> sb_;
  int settingsAnswered_ = 0;
  bool noisy_ = false;
  const bool first_;  // the first connection the peer took
  Noise noise_ = Noise::None;
  bool inSubnegotiation_ = false;
  bool lineState_ = false;  // the last notification was NOTIFY-LINESTATE
  bool closeWhenSent_ = false;
  std::string out_, replies_;
  Clock::time_point nextTrickle_{};
  Clock::time_point noiseStarted_{};
  kavro::protocol::FrameDecoder decoder_;
};

HostilePeer::HostilePeer(PeerBehaviour behaviour) : behaviour_(behaviour) {
  listener_ = kavro::test::ListenOnLoopback(port_);
  if (listener_ < 0) return;
  server_ = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  if (server_.joinable()) server_.join();
  close(listener_);
}

void HostilePeer::Set(PeerBehaviour behaviour) {
  const std::lock_guard guard(mutex_);
  behaviour_ = behaviour;
}

void HostilePeer::QueueEvent(const kavro::protocol::EventRecord& record) {
  const std::lock_guard guard(mutex_);
  events_.push_back(record);
}

PeerBehaviour HostilePeer::behaviour() {
  const std::lock_guard guard(mutex_);
  return behaviour_;
}

bool HostilePeer::TakeEvent(kavro::protocol::EventRecord& record) {
  const std::lock_guard guard(mutex_);
  if (events_.empty()) return false;
  record = events_.front();
  events_.pop_front();
  return true;
}

void HostilePeer::WentSilent() {
  const std::lock_guard guard(mutex_);
  behaviour_.agree = false;
  behaviour_.answer = false;
  behaviour_.noise = Noise::None;
  behaviour_.closeAfterEvent = false;
}

void HostilePeer::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 10) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++connections_;
    Connection(*this, fd).Run();
    close(fd);
  }
}
