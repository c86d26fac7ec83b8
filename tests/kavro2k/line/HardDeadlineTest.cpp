// A port whose far end never stops sending: whatever it sends (noise, start markers, cut
// frames, replies for another address, our own requests echoed), each call of either
// protocol ends by its deadline, on the clock the port and the protocol share.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CallTiming.h"
#include "ManualClock.h"
#include "OsdpLink.h"
#include "OsdpPanel.h"
#include "ResultCode.h"
#include "Session.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/protocol/Frame.h"
#include "kavro2k.h"

namespace kavro::k2k {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Both the Open calls and the limits use this speed, so a bound always belongs to the line that
// was opened.
constexpr std::uint32_t kSpeed = 9600;

// Every read finds bytes there: the next `chunk` of `pattern`, over and over, each read
// 100 us after the last, deadline or not.
class FloodingPort final : public SerialPort {
 public:
  // The clock is held by reference and must outlive the port. The pattern must not be empty, since
  // Read takes an index modulo its size.
  FloodingPort(test::ManualClock& clock, Bytes pattern, std::size_t chunk)
      : clock_(clock), pattern_(std::move(pattern)), chunk_(chunk) {}
  // Sending takes no time on this clock: only a read, or a sleep the code under test asks for,
  // moves it.
  IoResult Write(std::span<const std::uint8_t>, Clock::time_point) override { return IoResult::Ok; }
  IoResult Drain(Clock::time_point) override { return IoResult::Ok; }
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point, std::size_t& got) override {
    // Without this step, code that reads until a deadline would find the same time after every
    // read and never end.
    clock_.Advance(100us);
    got = std::min(chunk_, buffer.size());
    // The position carries over from read to read, so a chunk need not divide the pattern: 64
    // bytes read 3 at a time wrap in the middle of a read.
    for (std::size_t i = 0; i < got; ++i) buffer[i] = pattern_[next_++ % pattern_.size()];
    return IoResult::Ok;
  }
  // Reports success but drops nothing and leaves the position alone, so the flood goes on where it
  // was, even in the middle of a frame.
  IoResult FlushInput() override { return IoResult::Ok; }
  // The same 40 ms is passed to CallLimit and OsdpCallLimit in the tests below; change them
  // together, or the bounds no longer fit this port.
  std::chrono::microseconds replyAllowance() const override { return 40ms; }

 private:
  test::ManualClock& clock_;
  Bytes pattern_;
  std::size_t chunk_;
  std::size_t next_ = 0;
};

class FloodingOpener final : public PortOpener {
 public:
  FloodingOpener(test::ManualClock& clock, Bytes pattern, std::size_t chunk)
      : clock_(clock), pattern_(std::move(pattern)), chunk_(chunk) {}
  OpenOutcome Open(const PortDescription&, const PortOptions&, Clock::time_point) override {
    // Each open gives a new port that starts at the head of the pattern but shares the one clock,
    // so time runs on across a reopening.
    return {std::make_unique<FloodingPort>(clock_, pattern_, chunk_), OpenResult::Ok};
  }

 private:
  test::ManualClock& clock_;
  Bytes pattern_;
  std::size_t chunk_;
};

Bytes Encoded(const protocol::Frame& frame) {
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  const std::size_t size = protocol::EncodeFrame(frame, wire);
  return {wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(size)};
}

struct Flood {
  // Becomes the test's suffix, so it holds only letters, digits and underscores, and no two in one
  // list may be alike.
  std::string name;
  Bytes pattern;
  // The most bytes one read returns; a smaller buffer gets fewer.
  std::size_t chunk;
  friend void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }
};

Bytes Repeated(std::uint8_t byte) {
  return Bytes(64, byte);
}

const std::vector<Flood>& KavroFloods() {
  static const std::vector<Flood> floods{
      {"noise", {0x00, 0x13, 0x77}, 1},
      {"start_markers", Repeated(protocol::kStartMarker), 1},
      {"a_frame_that_never_ends",
       [] {
         // The fifth byte declares 100 data bytes. Filler follows up to 4096 bytes, so at 3 bytes
         // per 100 us the header comes round again only after about 137 ms.
         Bytes b{protocol::kStartMarker, 1, 0x80, 0x06, 100};
         b.resize(4096, 0x20);
         return b;
       }(),
       3},
      {"another_addresss_acks",
       Encoded(
           protocol::MakeReply(protocol::MakeRequest(2, 8, {}, false), protocol::ReplyKind::Ack)),
       7},
      {"our_request_echoed", Encoded(protocol::MakeRequest(1, 8, {}, false)), 256},
  };
  return floods;
}

class KavroFlood : public testing::TestWithParam<Flood> {};

TEST_P(KavroFlood, EveryCallEndsByItsBound) {
  test::ManualClock clock;
  FloodingOpener ports(clock, GetParam().pattern, GetParam().chunk);
  Session session(ports, clock);
  ASSERT_EQ(session.Open(NetworkTarget{}, kSpeed), OpenResult::Ok);
  const auto bound = [](const protocol::Frame& request) {
    return CallLimit(request, kSpeed, KavroSettings{}, 40ms);
  };
  // The later rounds start from whatever the earlier ones left in the session, with the flood
  // still running.
  for (int call = 0; call < 3; ++call) {
    auto start = clock.Now();
    const int sent = ResultCode(session.Send(1, 8, {}));
    EXPECT_LE(clock.Now() - start, bound(protocol::MakeRequest(1, 8, {}, false)));
    // Either failure will do, but an accepted command would mean that flood bytes had passed for
    // the terminal's answer.
    EXPECT_TRUE(sent == K2K_NO_RESPONSE || sent == K2K_COMMUNICATION_FAILURE) << sent;

    std::array<std::uint8_t, 22> record{};
    start = clock.Now();
    const int polled = ResultCode(session.TakeEvent(1, protocol::kPollCommand, record));
    EXPECT_LE(clock.Now() - start,
              bound(protocol::MakeRequest(1, protocol::kPollCommand, {}, false)));
    EXPECT_TRUE(polled == K2K_NO_RESPONSE || polled == K2K_COMMUNICATION_FAILURE) << polled;
  }
  const auto start = clock.Now();
  session.Close();
  // Equality proves that the close neither read nor slept, as either would have moved the clock.
  EXPECT_EQ(clock.Now(), start);  // nothing unconfirmed: nothing to wait for
}

INSTANTIATE_TEST_SUITE_P(Peers, KavroFlood, testing::ValuesIn(KavroFloods()),
                         [](const auto& info) { return info.param.name; });

const std::vector<Flood>& OsdpFloods() {
  static const std::vector<Flood> floods{
      {"noise", {0x00, 0x13, 0x77}, 1},
      {"soms", Repeated(osdp::kSom), 1},
      {"another_readers_acks",
       [] {
         // A well-formed reply, but from address 2 while the test calls address 1. Read 5 bytes at
         // a time, it may arrive in pieces.
         osdp::Packet ack;
         ack.address = 2;
         ack.reply = true;
         ack.code = osdp::reply::kAck;
         return osdp::EncodePacket(ack);
       }(),
       5},
  };
  return floods;
}

class OsdpFlood : public testing::TestWithParam<Flood> {};

TEST_P(OsdpFlood, EveryCallEndsByItsBound) {
  test::ManualClock clock;
  FloodingOpener ports(clock, GetParam().pattern, GetParam().chunk);
  OsdpPanel panel(ports, clock, OsdpSettings{});
  ASSERT_EQ(panel.Open(NetworkTarget{}, kSpeed), OpenResult::Ok);
  for (int call = 0; call < 3; ++call) {
    auto start = clock.Now();
    const int sent = ResultCode(panel.Send(1, 8, {}));
    // This limit takes no request, so the command and the poll below share one bound, unlike the
    // KavroFlood test, where it depends on the frame.
    EXPECT_LE(clock.Now() - start, OsdpCallLimit(kSpeed, 40ms));
    EXPECT_TRUE(sent == K2K_NO_RESPONSE || sent == K2K_COMMUNICATION_FAILURE) << sent;
    std::array<std::uint8_t, 22> record{};
    start = clock.Now();
    const int polled = ResultCode(panel.TakeEvent(1, protocol::kPollCommand, record));
    EXPECT_LE(clock.Now() - start, OsdpCallLimit(kSpeed, 40ms));
    EXPECT_TRUE(polled == K2K_NO_RESPONSE || polled == K2K_COMMUNICATION_FAILURE) << polled;
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, OsdpFlood, testing::ValuesIn(OsdpFloods()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kavro::k2k
