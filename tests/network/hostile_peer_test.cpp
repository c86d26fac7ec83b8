// Every call returns within the header's bound whatever a serial device server sends: a
// peer of our own on the loopback floods, trickles, answers twice, talks before agreeing or
// leaves a subnegotiation open, while it still answers as a terminal would. Each call is
// held to its bound from the header's timing table plus a slack stated below, returns a code
// the header lists for it, the process's memory stays under a cap, and FinalizaCom leaves no
// descriptor open.
#include <chrono>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>

#include "HostilePeer.h"
#include "NetworkFixture.h"
#include "ProcessUsage.h"
#include "tests/support/CaseName.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int kComPort = 43;
constexpr int kSpeed = 9600;
constexpr int kCommand = 8;  // a short beep: no data, answered with an ACK

// The header's bounds at 9600 bit/s with the mapping's default network-ms (40): a poll not
// in step (521 ms, two exchanges each 40 ms longer), a command with no data (498 ms + 80),
// a silent terminal (one unanswered RESET, within a poll in step: 271 ms + 40),
// one RESET exchange (251 ms + 40) for each unconfirmed event FinalizaCom confirms, the
// open of a network port, and the one reconnection a call after a lost link tries.
constexpr milliseconds kNetworkMs{40};
constexpr milliseconds kPollBound = milliseconds{521} + 2 * kNetworkMs;
constexpr milliseconds kSilentBound = milliseconds{271} + kNetworkMs;
constexpr milliseconds kCommandBound = milliseconds{498} + 2 * kNetworkMs;
constexpr milliseconds kResetBound = milliseconds{251} + kNetworkMs;
constexpr milliseconds kOpenBound{1500};
constexpr milliseconds kReconnectBound{1500};
// The polls a line broken by the noise may take to be answered again once the peer behaves:
// enough for a subnegotiation left open to pass its time (1 s, polls of a silent line take
// about 300 ms each), the connection to be given up, and the next call to connect again.
constexpr int kRecoveryPolls = 6;

// The slack every bound gets, besides twice what a call to a well-behaved peer takes on
// this machine right then (measured in each test, see MeasureMachine): a loaded machine's
// scheduling, and the decoding of the last read before the deadline is seen. Under
// AddressSanitizer each byte of a flood costs several times as much to decode and free
// memory goes to a quarantine, so the slack is larger there.
#ifdef UNDER_ADDRESS_SANITIZER
constexpr milliseconds kBaseSlack{300};
#else
constexpr milliseconds kBaseSlack{100};
#endif

// How much the process's resident memory may grow over a case while the peer floods it.
// The library keeps a bounded amount of what a peer sends; a flood kept whole grows by
// hundreds of megabytes a second. Under AddressSanitizer freed blocks are held back in its
// quarantine (256 MB at most by default) and every block carries redzones, so the cap there
// is that much larger: still far below what a flood kept whole reaches in a few seconds.
#ifdef UNDER_ADDRESS_SANITIZER
constexpr std::int64_t kMemoryCapKib = 384 * 1024;
#else
constexpr std::int64_t kMemoryCapKib = 48 * 1024;
#endif

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

Clock::duration Timed(std::int32_t& result, auto call) {
  const auto start = Clock::now();
  result = call();
  return Clock::now() - start;
}

std::int32_t PollOf(std::int32_t terminal) {
  Block block{};
  return Recebe_Dados(terminal, block.data(), kPoll, kRecordSize, 0);
}
std::int32_t Poll() {
  return PollOf(kTerminalAddress);
}
// No terminal answers there: only the deadline ends the call, whatever the noise.
std::int32_t PollSilent() {
  return PollOf(9);
}

// What a case's calls may give.
enum class Outcome {
  Answered,          // the terminal's answer, every call
  Silenced,          // no answer can get through: 21 or 33
  AnswerOrSilenced,  // the answer, or 21 / 33 when the noise holds it back past the deadline
};

std::set<std::int32_t> Codes(Outcome outcome, std::int32_t answer) {
  switch (outcome) {
    case Outcome::Answered:
      return {answer};
    case Outcome::Silenced:
      return {K2K_NO_RESPONSE, K2K_COMMUNICATION_FAILURE};
    case Outcome::AnswerOrSilenced:
      return {answer, K2K_NO_RESPONSE, K2K_COMMUNICATION_FAILURE};
  }
  return {};
}

struct HostileCase {
  const char* name;
  PeerBehaviour behaviour;
  std::set<std::int32_t> open;  // what InicializaCom may give
  Outcome calls;
};

PeerBehaviour Telnet(Noise noise, bool whileOpening = false) {
  PeerBehaviour b;
  b.noise = noise;
  b.noiseWhileOpening = whileOpening;
  return b;
}

PeerBehaviour Raw(Noise noise, bool whileOpening = false) {
  PeerBehaviour b = Telnet(noise, whileOpening);
  b.rfc2217 = false;
  return b;
}

PeerBehaviour Trickling(PeerBehaviour b) {
  b.trickle = milliseconds{5};
  return b;
}

PeerBehaviour TwiceEach() {
  PeerBehaviour b;
  b.answerTwice = true;
  return b;
}

PeerBehaviour DataFirst() {
  PeerBehaviour b;
  b.dataBeforeAgreeing = true;
  return b;
}

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

const std::set<std::int32_t> kOpens{K2K_OPENED}, kFails{K2K_OPEN_FAILED},
    kEither{K2K_OPEN_FAILED, K2K_OPENED};

const HostileCase kCases[] = {
    {"IAC NOP flood during calls", Telnet(Noise::IacNop), kOpens, Outcome::AnswerOrSilenced},
    {"IAC NOP flood while opening", Telnet(Noise::IacNop, true), kEither,
     Outcome::AnswerOrSilenced},
    {"subnegotiation body flood during calls", Telnet(Noise::SubnegotiationBody), kOpens,
     Outcome::Silenced},
    {"subnegotiation body flood while opening", Telnet(Noise::SubnegotiationBody, true), kFails,
     Outcome::Silenced},
    {"COM-PORT notification flood during calls", Telnet(Noise::ComPortNotifications), kOpens,
     Outcome::AnswerOrSilenced},
    {"COM-PORT notification flood while opening", Telnet(Noise::ComPortNotifications, true),
     kEither, Outcome::AnswerOrSilenced},
    {"line data flood during calls on RFC 2217", Telnet(Noise::RawBytes), kOpens,
     Outcome::AnswerOrSilenced},
    {"line data flood while opening on RFC 2217", Telnet(Noise::RawBytes, true), kEither,
     Outcome::AnswerOrSilenced},
    {"raw byte flood during calls", Raw(Noise::RawBytes), kOpens, Outcome::AnswerOrSilenced},
    {"raw byte flood from the connection on", Raw(Noise::RawBytes, true), kOpens,
     Outcome::AnswerOrSilenced},
    {"subnegotiation left unterminated", Telnet(Noise::UnterminatedSubnegotiation), kOpens,
     Outcome::Silenced},
    {"IAC NOP trickled a byte at a time", Trickling(Telnet(Noise::IacNop)), kOpens,
     Outcome::Answered},
    {"notifications trickled a byte at a time while opening",
     Trickling(Telnet(Noise::ComPortNotifications, true)), kOpens, Outcome::Answered},
    {"raw bytes trickled a byte at a time", Trickling(Raw(Noise::RawBytes)), kOpens,
     Outcome::Answered},
    {"every reply sent twice", TwiceEach(), kOpens, Outcome::Answered},
    {"line data before agreeing the options", DataFirst(), kOpens, Outcome::Answered},
};

class HostilePeerTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    descriptors_ = OpenDescriptors();
    MeasureMachine();
  }

  void MapTo(const HostilePeer& peer, bool rfc2217) {
    Map("COM" + std::to_string(kComPort) + (rfc2217 ? " rfc2217://" : " tcp://") +
        "127.0.0.1:" + std::to_string(peer.port()));
  }

  // What this machine adds to a call right now: the longest of a few polls answered at once
  // by a well-behaved peer, counted twice into the slack.
  void MeasureMachine() {
    HostilePeer polite{PeerBehaviour{}};
    MapTo(polite, true);
    ASSERT_EQ(InicializaCom(kComPort, kSpeed), K2K_OPENED);
    Clock::duration longest{};
    for (int i = 0; i < 5; ++i) {
      std::int32_t result = 0;
      longest = std::max(longest, Timed(result, Poll));
      ASSERT_EQ(result, K2K_NO_EVENT);
    }
    FinalizaCom();
    slack_ = kBaseSlack + 2 * std::chrono::duration_cast<milliseconds>(longest);
    std::cout << "a well-behaved poll takes up to " << Ms(longest) << " ms; slack "
              << slack_.count() << " ms\n";
  }

  // Runs `call`, holds it to `bound` plus the slack, and to the codes it may give.
  std::int32_t Bounded(const std::string& what, milliseconds bound,
                       const std::set<std::int32_t>& codes, auto call) {
    std::int32_t result = 0;
    const Clock::duration took = Timed(result, call);
    EXPECT_LE(took, bound + slack_) << what << " took " << Ms(took) << " ms, bound "
                                    << bound.count() << " ms + slack " << slack_.count();
    EXPECT_TRUE(codes.contains(result)) << what << " gave " << result;
    return result;
  }

  // A call after one that gave 33 may first reconnect.
  milliseconds After(std::int32_t previous, milliseconds bound) const {
    return previous == K2K_COMMUNICATION_FAILURE ? bound + kReconnectBound : bound;
  }

  int descriptors_ = 0;
  milliseconds slack_{};
};

class EveryHostileCase : public HostilePeerTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(EveryHostileCase, EveryCallWithinItsBoundMemoryCappedNothingLeftOpen) {
  const HostileCase& c = GetParam();
  {
    HostilePeer peer(c.behaviour);
    ASSERT_NE(peer.port(), 0);
    MapTo(peer, c.behaviour.rfc2217);
    ResetPeakMemory();
    const std::int64_t before = ResidentMemoryKib();

    std::int32_t last = Bounded("InicializaCom", kOpenBound, c.open,
                                [] { return InicializaCom(kComPort, kSpeed); });
    const bool opened = last == K2K_OPENED;
    if (!opened) last = 0;
    // The noise goes on through all of them: the terminal's calls, and a poll of an address
    // where nothing answers, which only its deadline ends.
    for (int i = 0; i < 6; ++i) {
      const std::string n = " " + std::to_string(i);
      const auto codes = [&](Outcome outcome, std::int32_t answer) {
        return opened ? Codes(outcome, answer) : std::set<std::int32_t>{K2K_NOT_INITIALISED};
      };
      switch (i % 3) {
        case 0:
          last = Bounded("Recebe_Dados" + n, After(last, kPollBound), codes(c.calls, K2K_NO_EVENT),
                         Poll);
          break;
        case 1:
          last =
              Bounded("Envia_Dados" + n, After(last, kCommandBound), codes(c.calls, K2K_ACCEPTED),
                      [] { return Send(kTerminalAddress, kCommand); });
          break;
        default:
          last = Bounded("Recebe_Dados of a silent address" + n, After(last, kSilentBound),
                         codes(Outcome::Silenced, 0), PollSilent);
      }
    }
    const std::int64_t grown = PeakMemoryKib() - before;
    EXPECT_LT(grown, kMemoryCapKib) << "resident memory grew by " << grown << " KiB";
    std::cout << "peak memory over the case: +" << grown << " KiB\n";

    // The peer behaves again: the terminal is answered again (a connection the noise broke
    // is made again), without InicializaCom where the port is open.
    PeerBehaviour polite;
    polite.rfc2217 = c.behaviour.rfc2217;
    peer.Set(polite);
    if (!opened) {
      Bounded("InicializaCom again", kOpenBound, kOpens,
              [] { return InicializaCom(kComPort, kSpeed); });
      last = 0;
    }
    bool answered = false;
    for (int i = 0; i < kRecoveryPolls && !answered; ++i) {
      last = Bounded("Recebe_Dados once the peer behaves", After(last, kPollBound),
                     {K2K_NO_EVENT, K2K_NO_RESPONSE, K2K_COMMUNICATION_FAILURE}, Poll);
      answered = last == K2K_NO_EVENT;
    }
    EXPECT_TRUE(answered) << "the terminal was not answered again once the peer behaved";

    // No event is unconfirmed: the close sends nothing.
    Bounded("FinalizaCom", milliseconds{0}, {1}, [] { return FinalizaCom(); });
  }
  EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors left open after FinalizaCom";
}

INSTANTIATE_TEST_SUITE_P(HostilePeer, EveryHostileCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return CaseName(info.index, info.param.name);
                         });

// The peer closes the connection right after the reply that carried an event, before a
// later request confirms it; the next call finds the link gone (33), and a reconnection
// would be taken and never answered. FinalizaCom ends at once (the terminal still holds the
// event), within one RESET exchange, and does not connect again.
TEST_F(HostilePeerTest, FinalizaComAfterALostLinkEndsAtOnceWithoutConnectingAgain) {
  {
    PeerBehaviour behaviour;
    behaviour.closeAfterEvent = true;
    HostilePeer peer(behaviour);
    peer.QueueEvent(kavro::protocol::MakeEventRecord(kavro::protocol::EventSource::Reader1,
                                                     kavro::protocol::EventKind::Entry, "42"));
    MapTo(peer, true);
    Bounded("InicializaCom", kOpenBound, kOpens, [] { return InicializaCom(kComPort, kSpeed); });
    Bounded("Recebe_Dados", kPollBound, {K2K_EVENT}, Poll);
    Bounded("Recebe_Dados of another address", kSilentBound, {K2K_COMMUNICATION_FAILURE},
            PollSilent);
    Bounded("FinalizaCom", kResetBound, {1}, [] { return FinalizaCom(); });
    EXPECT_EQ(peer.connections(), 1) << "FinalizaCom connected again";
  }
  EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptors left open after FinalizaCom";
}

}  // namespace
