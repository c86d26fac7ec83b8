/*
 * Runs NetworkPort against a scripted connection in memory and checks its opening, its writes, its
 * reads and its flush. Start builds a port around a ScriptedStream, which records every send in a
 * Script and takes what it receives from that Script's queue. The test keeps the same Script, so
 * it can change the far end between calls: swap the answer hook, refill the queue or mark the
 * connection closed. The stream holds only a reference, so the Script must outlive the port.
 */
#include "net/NetworkPort.h"

#include <gtest/gtest.h>

#include "ManualClock.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kavro::k2k {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace telnet;

// The port and Later() share this clock, so deadlines are measured on the time the port itself
// reads. The scripted stream never moves it.
test::ManualClock clock;
// A deadline the scripted connection never reaches: it answers at once or not at all.
Clock::time_point Later() {
  return clock.Now() + std::chrono::seconds(1);
}

// A connection whose far end is a script: what it is sent is recorded (one entry a send)
// and may queue an answer; Receive hands out the queued pieces one at a time.
struct Script {
  std::vector<Bytes> sent;
  std::deque<Bytes> toReceive;
  bool closed = false;  // after the queued pieces
  // Runs inside Send, so its answer is queued before the port's next Receive. When empty, sends
  // are only recorded.
  std::function<void(const Bytes&, Script&)> answer;
};

class ScriptedStream final : public ByteStream {
 public:
  explicit ScriptedStream(Script& script) : script_(script) {}
  IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point) override {
    script_.sent.emplace_back(bytes.begin(), bytes.end());
    // The hook sees the bytes through a reference into `sent`, so it must not add to that vector:
    // growing it could move them.
    if (script_.answer) script_.answer(script_.sent.back(), script_);
    return IoResult::Ok;
  }
  IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point, std::size_t& got) override {
    got = 0;
    // Queued pieces come out before a close shows. Timeout is returned at once, whatever the
    // deadline, so a caller has to take it as the end of its wait rather than loop until the clock
    // gets there.
    if (script_.toReceive.empty()) return script_.closed ? IoResult::Gone : IoResult::Timeout;
    // One call never joins two pieces, which keeps the splits a test sets up. A piece larger than
    // the buffer leaves its rest at the front for the next call.
    Bytes& next = script_.toReceive.front();
    got = std::min(next.size(), buffer.size());
    std::copy_n(next.begin(), got, buffer.begin());
    next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(got));
    if (next.empty()) script_.toReceive.pop_front();
    return IoResult::Ok;
  }

 private:
  Script& script_;
};

// Only the value is escaped: a 0xFF in it is doubled, while the framing kIac bytes stay single.
Bytes Answer(std::uint8_t command, Bytes value) {
  Bytes out{kIac, kSb, kComPortOption, command};
  Codec::Escape(value, out);
  out.insert(out.end(), {kIac, kSe});
  return out;
}

// A server as ser2net answers: agrees to the option, then confirms each setting with the
// value `speed` (its own choice of speed when it differs from the client's).
std::function<void(const Bytes&, Script&)> Server(std::uint32_t speed) {
  return [speed](const Bytes& sent, Script& script) {
    if (sent.size() > 2 && sent[0] == kIac && sent[1] == kWill) {
      // Its answer split in two pieces, a notification in front of it.
      script.toReceive.push_back({kIac, kDo, kComPortOption, kIac, kWill, kBinary, kIac});
      // Completes the kIac that ended the piece before, so a command cut in half must be carried
      // over to the next receive.
      script.toReceive.push_back({kDo, kBinary});
      return;
    }
    // One such send draws all five confirmations, which fits a client that sends its settings
    // together.
    if (sent.size() > 2 && sent[1] == kSb) {
      script.toReceive.push_back(Answer(107, {0x30}));
      // High byte first: 9600 is 0x2580 and goes as 0, 0, 0x25, 0x80.
      script.toReceive.push_back(Answer(
          101, {static_cast<std::uint8_t>(speed >> 24), static_cast<std::uint8_t>(speed >> 16),
                static_cast<std::uint8_t>(speed >> 8), static_cast<std::uint8_t>(speed)}));
      // Each confirmation's code is the client's command plus 100. The data size is confirmed as
      // 8, the other three settings as 1.
      for (std::uint8_t code : {102, 103, 104, 105}) {
        script.toReceive.push_back(Answer(code, {code == 102 ? std::uint8_t{8} : std::uint8_t{1}}));
      }
    }
  };
}

// `port` is set before the opening is tried, so it holds a port even when the result is a failure.
OpenResult Start(Script& script, ports::NetworkScheme scheme, std::uint32_t speed,
                 std::unique_ptr<NetworkPort>& port) {
  port = std::make_unique<NetworkPort>(std::make_unique<ScriptedStream>(script), scheme, clock);
  return port->Start(speed, Later());
}

TEST(NetworkPort, Rfc2217SetsTheLineAndWaitsForEachConfirmation) {
  Script script;
  script.answer = Server(9600);
  std::unique_ptr<NetworkPort> port;
  ASSERT_EQ(Start(script, ports::NetworkScheme::Rfc2217, 9600, port), OpenResult::Ok);
  ASSERT_EQ(script.sent.size(), 2u);  // the option requests, then the five settings at once
  Bytes settings;
  for (auto [command, value] :
       std::vector<std::pair<ComPort, Bytes>>{{ComPort::SetBaudRate, {0, 0, 0x25, 0x80}},
                                              {ComPort::SetDataSize, {8}},
                                              {ComPort::SetParity, {kParityNone}},
                                              {ComPort::SetStopSize, {kStopSizeOne}},
                                              {ComPort::SetControl, {kNoFlowControl}}}) {
    // Joined in this order, so the comparison below checks the order of the settings as well as
    // their bytes.
    const Bytes one = Codec::ComPortCommand(command, value);
    settings.insert(settings.end(), one.begin(), one.end());
  }
  EXPECT_EQ(script.sent[1], settings);
}

struct RefusalCase {
  const char* name;
  std::function<void(const Bytes&, Script&)> server;
  // Whether Receive ends in Gone rather than Timeout once the pieces are used up.
  bool closes;
  OpenResult expected;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class NetworkPortRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(NetworkPortRefusal, DoesNotOpen) {
  Script script;
  script.answer = GetParam().server;
  script.closed = GetParam().closes;
  std::unique_ptr<NetworkPort> port;
  EXPECT_EQ(Start(script, ports::NetworkScheme::Rfc2217, 9600, port), GetParam().expected);
}

// In "other_speed" the option is agreed and only the confirmed value differs, 19200 for the 9600
// asked. A null server leaves the hook empty, so "no_answer" and "closed" differ only in how
// Receive ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkPortRefusal,
    ::testing::Values(RefusalCase{"other_speed", Server(19200), false, OpenResult::Failed},
                      RefusalCase{"option_refused",
                                  [](const Bytes&, Script& s) {
                                    s.toReceive.push_back({kIac, kDont, kComPortOption});
                                  },
                                  false, OpenResult::Failed},
                      RefusalCase{"no_answer", nullptr, false, OpenResult::Failed},
                      RefusalCase{"closed", nullptr, true, OpenResult::Failed},
                      RefusalCase{"busy",
                                  [](const Bytes&, Script& s) {
                                    // The text is split, so the port must join the pieces to tell
                                    // Busy from the plain Failed of a closed connection.
                                    s.toReceive.push_back({'P', 'o', 'r', 't', ' ', 'a', 'l'});
                                    s.toReceive.push_back({'r', 'e', 'a', 'd', 'y', ' ', 'i', 'n',
                                                           ' ', 'u', 's', 'e', '\r', '\n'});
                                  },
                                  true, OpenResult::Busy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetworkPort, Rfc2217DoublesIacInOneSendAndUndoublesWhatComesBack) {
  Script script;
  script.answer = Server(9600);
  std::unique_ptr<NetworkPort> port;
  ASSERT_EQ(Start(script, ports::NetworkScheme::Rfc2217, 9600, port), OpenResult::Ok);
  script.answer = nullptr;
  ASSERT_EQ(port->Write(Bytes{0xA5, 0xFF, 0x01}, Later()), IoResult::Ok);
  EXPECT_EQ(script.sent.back(), (Bytes{0xA5, 0xFF, 0xFF, 0x01}));

  // A modem state notification and an option offer inside the reply, split across reads.
  script.toReceive = {{0xA5, kIac},
                      {kIac, kIac, kSb, kComPortOption},
                      {107, 0x10, kIac, kSe, 0x06},
                      {kIac, kWill},
                      {9, 0x07}};
  Bytes got;
  std::array<std::uint8_t, 64> buffer{};
  std::size_t n = 0;
  while (port->Read(buffer, Later(), n) == IoResult::Ok)
    got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  // The 0xFF is a doubled kIac split over the first two pieces; 0x06 follows the notification and
  // 0x07 the offer of option 9.
  EXPECT_EQ(got, (Bytes{0xA5, 0xFF, 0x06, 0x07}));
  // The refusal went out during the reads, although the offer was cut before its option number.
  EXPECT_EQ(script.sent.back(), (Bytes{kIac, kDont, 9}));
}

TEST(NetworkPort, BusyTextAtTheStartIsTheLinkLostNotData) {
  Script script;
  std::unique_ptr<NetworkPort> port;
  ASSERT_EQ(Start(script, ports::NetworkScheme::Tcp, 9600, port), OpenResult::Ok);
  script.toReceive = {
      {'P', 'o', 'r', 't', ' '},
      {'a', 'l', 'r', 'e', 'a', 'd', 'y', ' ', 'i', 'n', ' ', 'u', 's', 'e', '\r', '\n'}};
  std::array<std::uint8_t, 64> buffer{};
  std::size_t n = 0;
  // The script is not marked closed, so Gone can only come from the text.
  EXPECT_EQ(port->Read(buffer, Later(), n), IoResult::Gone);
  // The stream would still accept this send: the port itself has to remember that the link is
  // lost.
  EXPECT_EQ(port->Write(Bytes{0xA5}, Later()), IoResult::Gone);
}

TEST(NetworkPort, DataThatOnlyStartsLikeTheBusyTextIsData) {
  Script script;
  std::unique_ptr<NetworkPort> port;
  ASSERT_EQ(Start(script, ports::NetworkScheme::Tcp, 9600, port), OpenResult::Ok);
  // "Por" still matches the busy text and the x does not, so the bytes held back until then must
  // come out with it, in one read.
  script.toReceive = {{'P', 'o'}, {'r', 'x'}};
  std::array<std::uint8_t, 64> buffer{};
  std::size_t n = 0;
  ASSERT_EQ(port->Read(buffer, Later(), n), IoResult::Ok);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)),
            (Bytes{'P', 'o', 'r', 'x'}));
}

TEST(NetworkPort, FlushDropsWhatCameAndFindsTheConnectionClosed) {
  Script script;
  std::unique_ptr<NetworkPort> port;
  ASSERT_EQ(Start(script, ports::NetworkScheme::Tcp, 9600, port), OpenResult::Ok);
  // Two pieces, so a flush that stopped after one receive would leave 0x02 for the read below.
  script.toReceive = {{0xA5, 0x01}, {0x02}};
  ASSERT_EQ(port->FlushInput(), IoResult::Ok);
  std::array<std::uint8_t, 64> buffer{};
  std::size_t n = 0;
  EXPECT_EQ(port->Read(buffer, Later(), n), IoResult::Timeout);
  script.closed = true;
  EXPECT_EQ(port->FlushInput(), IoResult::Gone);
}

}  // namespace
}  // namespace kavro::k2k
