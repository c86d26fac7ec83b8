// The host's rules on a line model: the retry window, the RESET that nothing
// else can answer, the event the RESET confirms, echo, resynchronisation, and
// the line's settings.
#include <chrono>

#include "CallTiming.h"
#include "LineFixture.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;
using protocol::Frame;

constexpr std::uint32_t kSpeed = 9600;

TEST(RetryWindow, ARepeatWithinItIsNotCarriedOutTwiceAfterItItIs) {
  OnALine at(kSpeed);
  ASSERT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  // The beep is carried out, its answer lost; the caller repeats at once.
  at.terminals.InjectFault(Fault::Silent);
  EXPECT_EQ(at.Send(1, 8), K2K_NO_RESPONSE);
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(at.CarriedOutCodes(), (std::vector<std::uint8_t>{8, 8}));

  // The same once more, but the operator asks again only after the window:
  // that is a new beep, not a repeat, and the terminal must sound it.
  at.terminals.InjectFault(Fault::Silent);
  EXPECT_EQ(at.Send(1, 8), K2K_NO_RESPONSE);
  at.line.SleepUntil(at.line.Now() + k2k::kRetryWindow + 1ms);
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(at.CarriedOutCodes(), (std::vector<std::uint8_t>{8, 8, 8, 8}));
}

// A command's ACK comes after its call has given up, while the next call's
// RESET waits for its answer; that call's own request is then lost on the
// line. Were the late ACK taken for the RESET's answer, the RESET's real answer
// would then pass for the lost command's: "accepted" for a command the
// terminal never saw.
TEST(Reset, ALateAckCannotAnswerItNorCanItsAnswerConfirmACommand) {
  OnALine at(kSpeed);
  // The first call's RESET is answered at once, the beep's ACK (sequence 0) just after
  // the call gave up on it, and the next RESET's answer 30 ms late.
  at.line.DelayReplies({0us, 195ms, 30ms});
  EXPECT_EQ(at.Send(1, 8), K2K_NO_RESPONSE);
  // The next call: its RESET gets through, its request is cut short.
  at.line.CutRequests({LineModel::kWhole, 3});
  EXPECT_NE(at.Send(1, 1), K2K_ACCEPTED);
  EXPECT_EQ(at.CarriedOutCodes(), (std::vector<std::uint8_t>{8}));
  EXPECT_EQ(at.Send(1, 1), K2K_ACCEPTED);
  EXPECT_EQ(at.CarriedOutCodes(), (std::vector<std::uint8_t>{8, 1}));
}

TEST(Reset, ItsAnswerEchoesTheTokenOfThatReset) {
  OnALine at(kSpeed);
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  const auto received = at.terminals.Received();
  ASSERT_EQ(received.size(), 2u);
  ASSERT_TRUE(received[0].isReset());
  ASSERT_EQ(received[0].length, protocol::kResetDataSize);
  EXPECT_EQ(received[0].data[1], protocol::kNothingTaken);  // nothing taken yet
}

// The event's reply reached the host, the request after it never reached the
// terminal, and the host puts the address back in step: the RESET tells the
// terminal which reply the host took, so the event is not shown twice.
TEST(Reset, ConfirmsAnEventTheHostTook) {
  OnALine at(kSpeed);
  at.terminals.QueueEvent(2, NumberedEvent(7));
  EventRecord record{};
  ASSERT_EQ(at.Poll(2, &record), K2K_EVENT);
  EXPECT_EQ(record, NumberedEvent(7));
  at.line.CutRequests({3});
  EXPECT_EQ(at.Send(2, 8), K2K_NO_RESPONSE);
  EXPECT_EQ(at.Send(2, 1), K2K_ACCEPTED);  // another request: a RESET first
  EXPECT_EQ(at.Poll(2), K2K_NO_EVENT);
}

TEST(Reset, KeepsAnEventWhoseReplyWasLost) {
  OnALine at(kSpeed);
  at.terminals.QueueEvent(2, NumberedEvent(7));
  at.terminals.InjectFault(Fault::None);  // the RESET's answer
  at.terminals.InjectFault(Fault::Silent);
  EXPECT_EQ(at.Poll(2), K2K_NO_RESPONSE);
  EXPECT_EQ(at.Send(2, 8), K2K_ACCEPTED);
  EventRecord record{};
  EXPECT_EQ(at.Poll(2, &record), K2K_EVENT);
  EXPECT_EQ(record, NumberedEvent(7));
  EXPECT_EQ(at.Poll(2), K2K_NO_EVENT);
}

TEST(Echo, OurOwnRequestIsNotAReplyNorHeard) {
  OnALine at(kSpeed, Impairments{.echo = true});
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(at.Send(9, 8), K2K_NO_RESPONSE);
  EXPECT_EQ(at.Poll(9), K2K_NO_RESPONSE);
  EXPECT_EQ(at.Poll(1), K2K_NO_EVENT);
}

// Garbage, a cut frame or a stray start marker ahead of the answer: the answer
// is still found, and the terminal carries the command out once.
TEST(Resync, TheAnswerBehindDamageIsTaken) {
  for (Fault fault : {Fault::CorruptBefore, Fault::CutBefore}) {
    OnALine at(kSpeed);
    ASSERT_EQ(at.Send(1, 8), K2K_ACCEPTED);
    at.terminals.InjectFault(fault);
    EXPECT_EQ(at.Send(1, 2), K2K_ACCEPTED) << static_cast<int>(fault);
    EXPECT_EQ(at.terminals.Received().size(), 3u);  // RESET, 8, 2: no repeat was needed
  }
  OnALine at(kSpeed, Impairments{.strayMarker = 1});
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(at.Poll(1), K2K_NO_EVENT);
  EXPECT_EQ(at.terminals.Received().size(), 3u);
}

TEST(Resync, ATerminalHearsARequestRightBehindACutOne) {
  OnALine at(kSpeed);
  // Another sender's request, cut short: a header declaring 50 data bytes, 3 of them.
  at.line.SendTowardTerminals({0xA5, 0x01, 0x00, 100, 50, 1, 2, 3});
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(at.Poll(1), K2K_NO_EVENT);
}

TEST(Settings, ALongerReplyWindowWaitsForASlowerTerminal) {
  OnALine standard(kSpeed, Impairments{.replyDelay = 300ms});
  EXPECT_EQ(standard.Send(1, 8), K2K_NO_RESPONSE);
  OnALine patient(kSpeed, Impairments{.replyDelay = 300ms},
                  k2k::KavroSettings{.replyWindow = 400ms});
  EXPECT_EQ(patient.Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(patient.Poll(1), K2K_NO_EVENT);
}

// Before each request the line stays quiet, so that a terminal's driver has let go of it:
// one character time, or the setting when it is longer.
TEST(Settings, TheLineIsQuietBeforeEachRequest) {
  const std::pair<k2k::KavroSettings, std::chrono::microseconds> cases[] = {
      {{}, protocol::WireTime(1, kSpeed)},
      {{.quietTime = 5ms}, 5ms},
  };
  for (const auto& [settings, quiet] : cases) {
    OnALine at(kSpeed, Impairments{.echo = true, .strayMarker = 0.5}, settings);
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(at.Send(1, 8), K2K_ACCEPTED);
      ASSERT_EQ(at.Poll(5), K2K_NO_EVENT);
    }
    ASSERT_TRUE(at.line.ShortestQuiet());
    EXPECT_GE(*at.line.ShortestQuiet(), quiet);
    EXPECT_LT(*at.line.ShortestQuiet(), quiet + 100us);  // and no longer than that
  }
}

TEST(Settings, TheDirectionOptionReachesThePort) {
  OnALine at(kSpeed, {}, k2k::KavroSettings{.direction = k2k::Direction::Rts});
  EXPECT_EQ(at.line.options().direction, k2k::Direction::Rts);
}

// A silent terminal costs one RESET exchange per call, and no more than the
// window says.
TEST(Timing, ASilentTerminalReturnsWithinTheCallLimit) {
  for (std::uint32_t speed : {1200u, 9600u, 115200u}) {
    OnALine at(speed);
    const auto start = at.line.Now();
    EXPECT_EQ(at.Poll(9), K2K_NO_RESPONSE);
    const Frame poll = protocol::MakeRequest(9, protocol::kPollCommand, {}, false);
    EXPECT_LE(at.line.Now() - start, k2k::CallLimit(poll, speed, {})) << speed;
  }
}

}  // namespace
}  // namespace kavro::test
