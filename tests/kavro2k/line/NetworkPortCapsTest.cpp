// A server that sends without end, or leaves a Telnet subnegotiation open: every wait of
// the network port ends by its deadline on the port's clock, what the server decides the
// size of stays under its cap, and past a cap the connection is dropped (Gone), so that the
// session opens it again on its next call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "ResultCode.h"
#include "Session.h"
#include "kavro2k.h"
#include "net/NetworkPort.h"

namespace kavro::k2k {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using namespace telnet;

// A server that answers the option requests and the line settings as ser2net does, then
// sends `after` (once, or over and over), each receive 1 ms after the last. Until it has
// agreed, it sends `before` over and over when that is set.
struct Peer {
  Bytes before;
  Bytes after;
  bool repeat = true;
  // Once `after` has gone (not repeated): these, one receive every 200 ms.
  Bytes trickle;
  bool agreed = false;
  std::size_t sent = 0;

  static Peer Before(Bytes bytes) {
    Peer peer;
    peer.before = std::move(bytes);
    return peer;
  }
  static Peer After(Bytes bytes, bool repeat, Bytes trickle = {}) {
    Peer peer;
    peer.after = std::move(bytes);
    peer.repeat = repeat;
    peer.trickle = std::move(trickle);
    return peer;
  }
};

Bytes Answer(std::uint8_t command, Bytes value) {
  Bytes out{kIac, kSb, kComPortOption, command};
  Codec::Escape(value, out);
  out.insert(out.end(), {kIac, kSe});
  return out;
}

class PeerStream final : public ByteStream {
 public:
  PeerStream(Peer& peer, test::ManualClock& clock) : peer_(peer), clock_(clock) {}
  IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point) override {
    if (bytes.size() > 2 && bytes[0] == kIac && bytes[1] == kWill && peer_.before.empty()) {
      Queue({kIac, kDo, kComPortOption});
    } else if (bytes.size() > 2 && bytes[0] == kIac && bytes[1] == kSb) {
      Queue(Answer(101, {0, 0, 0x25, 0x80}));
      for (std::uint8_t code : {102, 103, 104, 105})
        Queue(Answer(code, {static_cast<std::uint8_t>(code == 102 ? 8 : 1)}));
      peer_.agreed = true;
    }
    return IoResult::Ok;
  }
  IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                   std::size_t& got) override {
    got = 0;
    const Bytes* source = nullptr;
    if (!queued_.empty()) {
      source = &queued_;
    } else if (!peer_.agreed && !peer_.before.empty()) {
      source = &peer_.before;
    } else if (peer_.agreed && !peer_.after.empty() && (peer_.repeat || peer_.sent == 0)) {
      source = &peer_.after;
    } else if (peer_.agreed && !peer_.trickle.empty()) {
      if (!nextTrickle_) nextTrickle_ = clock_.Now() + 200ms;
      if (deadline < *nextTrickle_) {
        clock_.SleepUntil(deadline);
        return IoResult::Timeout;
      }
      clock_.SleepUntil(*nextTrickle_ - 1ms);
      *nextTrickle_ += 200ms;
      source = &peer_.trickle;
    }
    if (source == nullptr) {
      clock_.SleepUntil(deadline);
      return IoResult::Timeout;
    }
    clock_.Advance(1ms);
    got = std::min(buffer.size(), source->size());
    std::copy_n(source->begin(), got, buffer.begin());
    if (source == &queued_) {
      queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(got));
    } else if (source == &peer_.after) {
      ++peer_.sent;
    }
    return IoResult::Ok;
  }

 private:
  void Queue(const Bytes& bytes) { queued_.insert(queued_.end(), bytes.begin(), bytes.end()); }

  Peer& peer_;
  test::ManualClock& clock_;
  Bytes queued_;
  std::optional<Clock::time_point> nextTrickle_;
};

Bytes Many(Bytes unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

const Bytes kNop{kIac, 241};
const Bytes kNotification = Answer(107, {0x30});

TEST(NetworkPortBounds, AnOpeningThatNeverEndsFailsByItsDeadline) {
  for (const Bytes& before : {Many(kNop, 512), Many(kNotification, 100), Bytes(4096, 0x41)}) {
    test::ManualClock clock;
    Peer peer = Peer::Before(before);
    NetworkPort port(std::make_unique<PeerStream>(peer, clock), ports::NetworkScheme::Rfc2217,
                     clock);
    const auto deadline = clock.Now() + kOpenLimit;
    EXPECT_EQ(port.Start(9600, deadline), OpenResult::Failed);
    // Line data held while opening stops at its cap; Telnet's own bytes at the deadline.
    EXPECT_LE(clock.Now(), deadline + 1ms);
  }
}

struct Flood {
  std::string name;
  Bytes after;
  bool repeat;
  Bytes trickle;
  IoResult read;  // what a read comes to
  friend void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }
};

class NetworkPortFlood : public testing::TestWithParam<Flood> {};

TEST_P(NetworkPortFlood, AReadEndsByItsDeadlineOrTheConnectionIsDropped) {
  test::ManualClock clock;
  Peer peer = Peer::After(GetParam().after, GetParam().repeat, GetParam().trickle);
  NetworkPort port(std::make_unique<PeerStream>(peer, clock), ports::NetworkScheme::Rfc2217, clock);
  ASSERT_EQ(port.Start(9600, clock.Now() + kOpenLimit), OpenResult::Ok);
  std::array<std::uint8_t, 256> buffer{};
  std::size_t got = 0;
  IoResult read = IoResult::Ok;
  const auto deadline = clock.Now() + 300ms;
  // Two seconds of reads, each to the same deadline once it has passed.
  while (clock.Now() < deadline + 2s && read != IoResult::Gone) {
    read = port.Read(buffer, std::max(deadline, clock.Now()), got);
    if (read == IoResult::Timeout) clock.Advance(10ms);
  }
  EXPECT_EQ(read, GetParam().read);
  if (read == IoResult::Gone) {
    EXPECT_EQ(port.Write(Bytes{0xA5}, clock.Now()), IoResult::Gone);
    EXPECT_EQ(port.FlushInput(), IoResult::Gone);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, NetworkPortFlood,
    testing::Values(
        // Telnet's own bytes are no line data: the reads keep ending at their deadline.
        Flood{"nops", Many(kNop, 64), true, {}, IoResult::Timeout},
        Flood{"notifications", Many(kNotification, 64), true, {}, IoResult::Timeout},
        Flood{"will_and_do", Many({kIac, kWill, 9, kIac, kDo, 9}, 64), true, {}, IoResult::Timeout},
        // Subnegotiations each cut short by the next: dropped one by one, none kept.
        Flood{"cut_subnegotiations",
              {kIac, kSb, kComPortOption, 107, 0x30},
              true,
              {},
              IoResult::Timeout},
        // A subnegotiation longer than the cap, and one left open past its time while the
        // line's bytes trickle into it.
        Flood{"subnegotiation_body",
              [] {
                Bytes b{kIac, kSb, kComPortOption, 107};
                b.resize(4096, 0x33);
                return b;
              }(),
              false,
              {},
              IoResult::Gone},
        Flood{"unterminated_subnegotiation",
              {kIac, kSb, kComPortOption, 107},
              false,
              {0x41},
              IoResult::Gone}),
    [](const auto& info) { return info.param.name; });

// The session on a network port whose server drops a subnegotiation on it mid-call: 33,
// and the next call connects again.
class PeerOpener final : public PortOpener {
 public:
  PeerOpener(test::ManualClock& clock, std::vector<Peer> peers)
      : clock_(clock), peers_(std::move(peers)) {}
  OpenOutcome Open(const PortDescription&, const PortOptions& options,
                   Clock::time_point deadline) override {
    Peer& peer = peers_.at(opened_++);
    auto port = std::make_unique<NetworkPort>(std::make_unique<PeerStream>(peer, clock_),
                                              ports::NetworkScheme::Rfc2217, clock_);
    const OpenResult started = port->Start(options.speed, deadline);
    if (started != OpenResult::Ok) return {nullptr, started};
    return {std::move(port), OpenResult::Ok};
  }
  std::size_t opened() const { return opened_; }

 private:
  test::ManualClock& clock_;
  std::vector<Peer> peers_;
  std::size_t opened_ = 0;
};

TEST(NetworkPortBounds, PastACapTheCallFailsAndTheNextConnectsAgain) {
  test::ManualClock clock;
  Bytes overlong{kIac, kSb, kComPortOption, 107};
  overlong.resize(kMaxSubnegotiation + 64, 0x33);
  PeerOpener ports(clock, {Peer::After(overlong, false), Peer{}});
  Session session(ports, clock);
  NetworkTarget server;
  server.scheme = ports::NetworkScheme::Rfc2217;
  ASSERT_EQ(session.Open(server, 9600), OpenResult::Ok);
  EXPECT_EQ(ResultCode(session.Send(1, 8, {})), K2K_COMMUNICATION_FAILURE);
  EXPECT_EQ(ports.opened(), 1u);
  // A server that says nothing: the call runs on the new connection to its end.
  EXPECT_EQ(ResultCode(session.Send(1, 8, {})), K2K_NO_RESPONSE);
  EXPECT_EQ(ports.opened(), 2u);
}

}  // namespace
}  // namespace kavro::k2k
