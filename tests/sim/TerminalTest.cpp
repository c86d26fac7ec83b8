#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Terminal.h"
#include "common/protocol/Frame.h"

namespace kavro::sim {
namespace {

using protocol::Frame;
using protocol::ReplyKind;
using namespace std::chrono_literals;

class Recorder : public TerminalListener {
 public:
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnChanged(std::uint8_t) override {}
  std::vector<std::string> lines;
};

class TerminalTest : public testing::Test {
 protected:
  // Sends a request the way the host does, flipping the sequence bit after every reply.
  std::optional<Frame> Send(std::uint8_t code, std::vector<std::uint8_t> data = {}) {
    const auto reply = Exchange(protocol::MakeRequest(1, code, data, seq_));
    if (reply) seq_ = !seq_;
    return reply;
  }
  std::optional<Frame> Exchange(const Frame& request) {
    lastRequest_ = request;
    return terminal_.Handle(request, now_);
  }
  std::optional<Frame> Repeat() { return terminal_.Handle(lastRequest_, now_); }
  std::optional<Frame> Reset(std::uint8_t taken = protocol::kNothingTaken) {
    seq_ = false;
    return Exchange(protocol::MakeReset(1, 0x21, taken));
  }
  static ReplyKind Kind(const std::optional<Frame>& reply) {
    EXPECT_TRUE(reply.has_value());
    return reply ? reply->kind() : ReplyKind{};
  }
  static EventRecord Card(const std::string& digits) {
    return MakeEventRecord(EventSource::Reader1, EventKind::Entry, digits);
  }
  static EventRecord RecordOf(const Frame& reply) {
    EventRecord record{};
    EXPECT_EQ(reply.length, record.size());
    std::copy_n(reply.data.begin(), record.size(), record.begin());
    return record;
  }
  static std::vector<std::uint8_t> Message(const std::string& l1, const std::string& l2,
                                           std::uint8_t time) {
    std::vector<std::uint8_t> data(l1.begin(), l1.end());
    data.insert(data.end(), l2.begin(), l2.end());
    data.push_back(time);
    return data;
  }
  std::string LastLine() const { return recorder_.lines.empty() ? "" : recorder_.lines.back(); }

  Recorder recorder_;
  Terminal terminal_{1, recorder_};
  Clock::time_point now_ = Clock::time_point{} + 1000s;
  bool seq_ = false;
  Frame lastRequest_;
};

TEST_F(TerminalTest, ReplyCarriesItsAddressAndEchoesTheSequenceBit) {
  for (bool seq : {false, true}) {
    const auto reply = Exchange(protocol::MakeRequest(1, 8, {}, seq));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, 1);
    EXPECT_TRUE(reply->isReply());
    EXPECT_EQ(reply->sequence(), seq);
    EXPECT_EQ(reply->kind(), ReplyKind::Ack);
  }
  EXPECT_EQ(terminal_.shortBeeps(), 2);
}

TEST_F(TerminalTest, RepeatIsAnsweredFromTheStoredReplyAndNotCarriedOut) {
  ASSERT_EQ(Kind(Send(8)), ReplyKind::Ack);
  const auto again = Repeat();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->kind(), ReplyKind::Ack);
  EXPECT_EQ(terminal_.shortBeeps(), 1);
  EXPECT_EQ(recorder_.lines, (std::vector<std::string>{"T1 beep", "T1 repeat"}));

  // The same command with the next sequence bit is a new one.
  ASSERT_EQ(Kind(Send(8)), ReplyKind::Ack);
  EXPECT_EQ(terminal_.shortBeeps(), 2);
}

TEST_F(TerminalTest, RepeatedPollGetsTheSameEventAndKeepsItQueued) {
  terminal_.QueueEvent(Card("1"));
  terminal_.QueueEvent(Card("2"));
  const auto first = Send(protocol::kPollCommand);
  ASSERT_EQ(Kind(first), ReplyKind::Event);
  const auto again = Repeat();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(terminal_.events().size(), 2u);
}

TEST_F(TerminalTest, NextRequestConfirmsTheDeliveredEvent) {
  terminal_.QueueEvent(Card("1"));
  terminal_.QueueEvent(Card("2"));
  ASSERT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("1"));
  // Any new request confirms, not only a poll.
  ASSERT_EQ(Kind(Send(8)), ReplyKind::Ack);
  EXPECT_EQ(terminal_.events().size(), 1u);
  ASSERT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("2"));
  ASSERT_EQ(Kind(Send(protocol::kPollCommand)), ReplyKind::NoEvent);
  EXPECT_TRUE(terminal_.events().empty());
  EXPECT_EQ(Kind(Send(protocol::kPollCommand)), ReplyKind::NoEvent);
}

TEST_F(TerminalTest, ResetKeepsAnUnconfirmedEvent) {
  terminal_.QueueEvent(Card("1"));
  terminal_.QueueEvent(Card("2"));
  ASSERT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("1"));
  // The host took nothing, or the reply to a request before the poll (sequence 1).
  for (std::uint8_t taken : {protocol::kNothingTaken, std::uint8_t{1}}) {
    const auto reset = Reset(taken);
    ASSERT_EQ(Kind(reset), ReplyKind::ResetAck);
    EXPECT_FALSE(reset->sequence());
    EXPECT_EQ(reset->payload().size(), 1u);
    EXPECT_EQ(reset->data[0], 0x21);  // the RESET's token
    EXPECT_EQ(terminal_.events().size(), 2u);
    ASSERT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("1"));
  }
}

TEST_F(TerminalTest, ResetConfirmsTheEventTheHostSaysItTook) {
  terminal_.QueueEvent(Card("1"));
  terminal_.QueueEvent(Card("2"));
  ASSERT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("1"));  // sequence 0
  ASSERT_EQ(Kind(Reset(0)), ReplyKind::ResetAck);
  EXPECT_EQ(terminal_.events().size(), 1u);
  EXPECT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("2"));
}

TEST_F(TerminalTest, ResetWithoutItsTwoBytesIsRefused) {
  ASSERT_EQ(Kind(Send(8)), ReplyKind::Ack);
  Frame shortReset = protocol::MakeReset(1, 0x21);
  shortReset.length = 1;
  EXPECT_EQ(Kind(Exchange(shortReset)), ReplyKind::Nak);
  EXPECT_EQ(Kind(Repeat()), ReplyKind::Nak);
  // Not reset: the beep is still the last request, and a repeat of it is not carried out.
  EXPECT_EQ(Kind(Exchange(protocol::MakeRequest(1, 8, {}, false))), ReplyKind::Ack);
  EXPECT_EQ(terminal_.shortBeeps(), 1);
}

TEST_F(TerminalTest, ResetForgetsTheLastRequest) {
  ASSERT_EQ(Kind(Send(8)), ReplyKind::Ack);  // seq 0
  ASSERT_EQ(Kind(Reset()), ReplyKind::ResetAck);
  // After a RESET the host starts again at sequence 0: the same beep is new, not a repeat.
  ASSERT_EQ(Kind(Send(8)), ReplyKind::Ack);
  EXPECT_EQ(terminal_.shortBeeps(), 2);
}

struct Refused {
  std::uint8_t code;
  std::size_t length;
};

void PrintTo(const Refused& r, std::ostream* out) {
  *out << "code " << int{r.code} << " len " << r.length;
}

class RefusedCommand : public TerminalTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedCommand, GetsNakAndChangesNothing) {
  const std::vector<std::uint8_t> data(GetParam().length, 1);
  ASSERT_EQ(Kind(Send(GetParam().code, data)), ReplyKind::Nak);
  EXPECT_EQ(LastLine(), "T1 refused " + std::to_string(GetParam().code) +
                            " len=" + std::to_string(GetParam().length));
  EXPECT_EQ(terminal_.shortBeeps() + terminal_.longBeeps(), 0);
  EXPECT_EQ(terminal_.relay(0).state, RelayState::Off);
  EXPECT_FALSE(terminal_.generalConfig());
  EXPECT_FALSE(terminal_.inputConfig());
}

INSTANTIATE_TEST_SUITE_P(Lengths, RefusedCommand,
                         testing::Values(Refused{1, 1}, Refused{8, 5}, Refused{4, 33},
                                         Refused{100, 49}, Refused{100, 51}, Refused{104, 32},
                                         Refused{104, 0}, Refused{107, 4},
                                         Refused{protocol::kPollCommand, 1}, Refused{0, 0},
                                         Refused{3, 0}, Refused{10, 0}, Refused{55, 3},
                                         Refused{255, 100}));

TEST_F(TerminalTest, PollWithDataIsRefusedAndDeliversNothing) {
  terminal_.QueueEvent(Card("1"));
  ASSERT_EQ(Kind(Send(protocol::kPollCommand, {0})), ReplyKind::Nak);
  EXPECT_EQ(RecordOf(*Send(protocol::kPollCommand)), Card("1"));
}

TEST_F(TerminalTest, ReplyFramesAndSilenceGetNoAnswer) {
  Frame reply = protocol::MakeReply(protocol::MakeRequest(1, 8, {}, false), ReplyKind::Ack);
  EXPECT_FALSE(terminal_.Handle(reply, now_));
  terminal_.SetSilent(true);
  EXPECT_FALSE(Send(8));
  EXPECT_EQ(terminal_.shortBeeps(), 0);
  terminal_.SetSilent(false);
  EXPECT_TRUE(Send(8));
}

TEST_F(TerminalTest, TimedMessageGivesWayToTheStandardMessage) {
  ASSERT_EQ(Kind(Send(104, Message("   Bienvenido   ", "                ", 255))), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), R"(T1 message "   Bienvenido   " "                " fixed)");
  ASSERT_EQ(Kind(Send(104, Message("     Acceso     ", "   Denegado     ", 2))), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), R"(T1 message "     Acceso     " "   Denegado     " 2s)");

  terminal_.Tick(now_ + 1999ms);
  EXPECT_EQ(terminal_.display().line1[5], 'A');
  ASSERT_TRUE(terminal_.NextDeadline());
  EXPECT_EQ(*terminal_.NextDeadline(), now_ + 2s);

  terminal_.Tick(now_ + 2s);
  EXPECT_EQ(terminal_.display().line1, terminal_.standardMessage().line1);
  EXPECT_EQ(terminal_.display().line1[3], 'B');
  EXPECT_EQ(LastLine(), R"(T1 display "   Bienvenido   " "                ")");
  EXPECT_FALSE(terminal_.NextDeadline());
}

TEST_F(TerminalTest, MessageLineShowsTheDateMarkerAndEscapes) {
  std::string line1 =
      "\xFE"
      "Hola \"x\" \\ \xE9 ok";  // 254, then 15 characters
  ASSERT_EQ(line1.size(), 16u);
  ASSERT_EQ(Kind(Send(104, Message(line1, "0123456789abcdef", 255))), ReplyKind::Ack);
  EXPECT_EQ(LastLine(),
            "T1 message <date>\"Hola \\\"x\\\" \\\\ \xC3\xA9 ok\" \"0123456789abcdef\" fixed");
}

TEST_F(TerminalTest, TimedRelayFollowsTheActuationTime) {
  ASSERT_EQ(Kind(Send(1)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 relay1 2s");  // before any configuration
  EXPECT_EQ(terminal_.relay(0).state, RelayState::Timed);
  terminal_.Tick(now_ + 1999ms);
  EXPECT_EQ(terminal_.relay(0).state, RelayState::Timed);
  terminal_.Tick(now_ + 2s);
  EXPECT_EQ(terminal_.relay(0).state, RelayState::Off);

  std::vector<std::uint8_t> config(50, 0);
  config[0] = 1, config[4] = config[5] = 5, config[6] = 1, config[14] = 6;
  ASSERT_EQ(Kind(Send(100, config)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 config mode=1 time=5 reader=1 digits=6");
  ASSERT_EQ(Kind(Send(2)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 relay2 5s");
  terminal_.Tick(now_ + 4999ms);
  EXPECT_EQ(terminal_.relay(1).state, RelayState::Timed);
  terminal_.Tick(now_ + 5s);
  EXPECT_EQ(terminal_.relay(1).state, RelayState::Off);
}

TEST_F(TerminalTest, FixedRelayStaysUntilSwitchedOff) {
  ASSERT_EQ(Kind(Send(5)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 relay2 on");
  terminal_.Tick(now_ + 3600s);
  EXPECT_EQ(terminal_.relay(1).state, RelayState::On);
  ASSERT_EQ(Kind(Send(7)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 relay2 off");
  EXPECT_EQ(terminal_.relay(1).state, RelayState::Off);
}

TEST_F(TerminalTest, SimpleCommandsPrintTheirLines) {
  ASSERT_EQ(Kind(Send(9)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 beep long");
  ASSERT_EQ(Kind(Send(12)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 release exit");
  ASSERT_EQ(Kind(Send(13)), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 release entry");
  ASSERT_EQ(Kind(Send(107, {5, 1, 7, 6, 17})), ReplyKind::Ack);
  EXPECT_EQ(LastLine(), "T1 inputs 5 1 7 6 17");
  EXPECT_EQ(terminal_.longBeeps(), 1);
  EXPECT_EQ(terminal_.exitReleases(), 1);
  EXPECT_EQ(terminal_.entryReleases(), 1);
}

}  // namespace
}  // namespace kavro::sim
