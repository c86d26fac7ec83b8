// The OSDP control panel on the line model (bytes taking their wire time, a clock that moves
// only while the panel waits) to the simulator's reader model: what the four calls cannot
// show (the counters of dropped packets, the reader's state), what the simulator's process
// cannot produce (cards with bad parity, keypad entries ended by time), and the poll
// discipline to the microsecond (the repeat, the reply's sequence, the reply deadline).
#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LineModel.h"
#include "OsdpFarEnd.h"
#include "OsdpPanel.h"
#include "OsdpReader.h"
#include "ResultCode.h"
#include "Terminal.h"
#include "common/osdp/Check.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Messages.h"
#include "common/osdp/Packet.h"
#include "common/protocol/Timing.h"
#include "kavro2k.h"
#include "tests/osdp/SessionVectors.h"
#include "tests/support/ByteMismatch.h"

namespace kavro::k2k {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Quiet : public sim::TerminalListener {
 public:
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnChanged(std::uint8_t) override {}
  std::vector<std::string> lines;
};

// The reader's options and the panel's settings with `key`.
sim::OsdpReaderOptions ReaderWith(const secret::KeyBytes& key) {
  return {std::make_shared<const secret::Key>(key), false};
}
OsdpSettings PanelWith(const secret::KeyBytes& key) {
  return {secret::Key(key)};
}

// A panel on the line model to reader 1 of the simulator's model, behind the test's hooks.
class PanelOnMemoryLine : public testing::Test {
 protected:
  static constexpr std::uint32_t kSpeed = 115200;

  void Start(sim::OsdpReaderOptions options, OsdpSettings settings = {},
             test::Impairments impairments = {}) {
    panel_.reset();
    line_.reset();
    reader_ = std::make_unique<sim::OsdpReader>(terminal_, options);
    line_ = std::make_unique<test::LineModel>(end_, impairments);
    panel_ = std::make_unique<OsdpPanel>(*line_, *line_, std::move(settings));
    ASSERT_EQ(panel_->Open({}, kSpeed), OpenResult::Ok);
  }
  // As Envia_Dados and Recebe_Dados.
  std::int32_t Send(std::uint8_t address, std::uint8_t command,
                    std::span<const std::uint8_t> data) {
    return ResultCode(panel_->Send(address, command, data));
  }
  std::int32_t Poll(Bytes& record) {
    record.assign(22, 0);
    return ResultCode(panel_->TakeEvent(1, protocol::kPollCommand, record));
  }

  Quiet listener_;
  sim::Terminal terminal_{1, listener_};
  std::unique_ptr<sim::OsdpReader> reader_;
  std::function<void(Bytes&)> damage;
  std::function<Bytes(const Bytes&)> replace;
  // Answers in place of the simulator's reader when it returns something.
  std::function<std::optional<Bytes>(const Bytes&)> answer;
  std::vector<Bytes> sent;  // every packet the panel wrote
  test::OsdpFarEnd end_{[this](const Bytes& command, Clock::time_point at) {
    sent.push_back(command);
    // Copies: a hook may replace itself while it runs.
    if (auto hook = answer) {
      if (auto scripted = hook(command)) return *scripted;
    }
    auto reply = reader_->Handle(command, at);
    Bytes bytes = reply ? *reply : Bytes{};
    if (auto hook = replace) bytes = hook(bytes);
    if (damage && !bytes.empty()) damage(bytes);
    return bytes;
  }};
  std::unique_ptr<test::LineModel> line_;
  std::unique_ptr<OsdpPanel> panel_;
};

osdp::Packet Parsed(const Bytes& bytes) {
  auto packet = osdp::ParsePacket(bytes);
  EXPECT_TRUE(packet.has_value());
  return packet.value_or(osdp::Packet{});
}

// A plain reply from the command's reader, with the command's sequence unless told.
Bytes ReplyTo(const Bytes& command, std::uint8_t code, Bytes data,
              std::optional<std::uint8_t> sequence = std::nullopt, bool crc = true) {
  const osdp::Packet c = Parsed(command);
  osdp::Packet r;
  r.address = c.address;
  r.reply = true;
  r.sequence = sequence.value_or(c.sequence);
  r.crc = crc;
  r.code = code;
  r.data = std::move(data);
  return osdp::EncodePacket(r);
}

// The codes of the packets the panel wrote from `from` on.
std::vector<std::uint8_t> Codes(const std::vector<Bytes>& sent, std::size_t from = 0) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = from; i < sent.size(); ++i) out.push_back(Parsed(sent[i]).code);
  return out;
}

void FixCrc(Bytes& bytes) {
  const std::uint16_t crc = osdp::Crc16(std::span(bytes).first(bytes.size() - 2));
  bytes[bytes.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  bytes[bytes.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

TEST_F(PanelOnMemoryLine, ComesOnlineWithIdAndCapThenSecure) {
  secret::KeyBytes key{};
  key.fill(0x42);
  Start(ReaderWith(key), PanelWith(key));
  EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  EXPECT_TRUE(panel_->online(1));
  EXPECT_TRUE(panel_->secure(1));
  EXPECT_TRUE(reader_->secure());
}

TEST_F(PanelOnMemoryLine, BadCrcIsCountedAndTheRepeatAnswers) {
  Start({});
  ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  int left = 1;
  damage = [&](Bytes& reply) {
    if (left-- > 0) reply[reply.size() - 3] ^= 0x20;
  };
  terminal_.QueueEvent(
      sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "99"));
  Bytes record;
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[2], 9);
  EXPECT_EQ(panel_->counters().badChecks, 1u);
  EXPECT_EQ(panel_->counters().readersLost, 0u);
  EXPECT_EQ(std::count(listener_.lines.begin(), listener_.lines.end(), "T1 repeat"), 1);
}

TEST_F(PanelOnMemoryLine, BadMacIsCountedAndNeverAnEvent) {
  secret::KeyBytes key{};
  key.fill(0x17);
  Start(ReaderWith(key), PanelWith(key));
  ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  // Every reply from here on has its MAC damaged and its CRC made good.
  damage = [](Bytes& reply) {
    if (reply.size() > 10 && (reply[4] & osdp::kControlScb) != 0) {
      reply[reply.size() - 3] ^= 0x01;
      FixCrc(reply);
    }
  };
  terminal_.QueueEvent(sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "5"));
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_COMMUNICATION_FAILURE);
  EXPECT_GE(panel_->counters().badMacs, 2u);  // the poll and its repeat
  EXPECT_FALSE(panel_->online(1));
  // Without the damage the reader comes back and the event is delivered once.
  damage = nullptr;
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[2], 5);
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
}

// A command whose reply is lost goes once more, byte for byte with the same sequence
// number: the reader takes it for a repeat and sends its reply again without doing the
// command twice, and an event the lost reply carried is the one delivered.
TEST_F(PanelOnMemoryLine, UnansweredCommandGoesAgainWithItsSequence) {
  for (const bool poll : {false, true}) {
    SCOPED_TRACE(poll ? "poll" : "beep");
    Start({});
    ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    if (poll) {
      terminal_.QueueEvent(
          sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "31"));
    }
    int lose = 1;
    replace = [&](const Bytes& reply) { return lose-- > 0 ? Bytes{} : reply; };
    const std::size_t before = sent.size();
    Bytes record;
    if (poll) {
      ASSERT_EQ(Poll(record), K2K_EVENT);
      EXPECT_EQ(record[2], 3);
      EXPECT_EQ(record[3], 1);
    } else {
      EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
      EXPECT_EQ(terminal_.shortBeeps(), 2);
    }
    replace = nullptr;
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(ByteMismatch(sent[before + 1], sent[before]), "");
    EXPECT_TRUE(panel_->online(1));
    EXPECT_EQ(panel_->counters().readersLost, 0u);
    EXPECT_EQ(std::count(listener_.lines.begin(), listener_.lines.end(), "T1 repeat"), 1);
    listener_.lines.clear();
    if (poll) {
      EXPECT_EQ(Poll(record), K2K_NO_EVENT);
    }
  }
}

// A reply answers the command of its own sequence number only. The beep's first reply comes
// after its deadline, while the repeat waits, and is taken for the repeat's; the reader's
// reply to the repeat comes 50 ms later, when the panel is already waiting for the answer to
// its poll. Taken for that answer, it would hide the card in the poll's real answer, which
// the reader counts as delivered once the panel moves on.
TEST_F(PanelOnMemoryLine, LateReplyIsNotTakenForTheNextCommandsAnswer) {
  using std::chrono::milliseconds;
  Start({});
  ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  terminal_.QueueEvent(
      sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "64"));
  line_->DelayReplies({milliseconds(250), milliseconds(50)});
  const std::size_t before = sent.size();
  EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  EXPECT_EQ(terminal_.shortBeeps(), 2);
  Bytes record;
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[2], 6);
  EXPECT_EQ(record[3], 4);
  const std::vector<std::uint8_t> beepRepeatPoll = {osdp::command::kBuz, osdp::command::kBuz,
                                                    osdp::command::kPoll};
  EXPECT_EQ(Codes(sent, before), beepRepeatPoll);
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
}

// The reply deadline: the reply may start up to 200 ms after the command's last byte, and
// has the longest reply's wire time (128 bytes) to come in. A reply whose last byte comes at
// the deadline is taken; one whose last byte comes a microsecond later is not, and neither
// is the repeat's, as late: part of a reply came, so the call fails rather than finding no
// reader.
TEST_F(PanelOnMemoryLine, ReplyDeadline) {
  using std::chrono::microseconds;
  constexpr std::chrono::milliseconds kReplyDelay{200};
  constexpr std::size_t kLongestReply = 128;
  struct Case {
    const char* name;
    microseconds past;  // the reply's last byte after the deadline
    std::int32_t result;
    std::size_t packets;  // sent for the call
  };
  const Case cases[] = {
      {"last_byte_at_the_deadline", microseconds(0), K2K_ACCEPTED, 1},
      {"last_byte_just_after", microseconds(1), K2K_COMMUNICATION_FAILURE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Impairments prompt;
    prompt.turnaround = microseconds(0);
    Start({}, {}, prompt);
    ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    const std::size_t replySize = ReplyTo(sent.back(), osdp::reply::kAck, {}).size();
    const auto delay = kReplyDelay + protocol::WireTime(kLongestReply, kSpeed) -
                       replySize * protocol::WireTime(1, kSpeed) + c.past;
    line_->DelayReplies({delay, delay});
    const std::size_t before = sent.size();
    EXPECT_EQ(Send(1, 8, {}), c.result);
    EXPECT_EQ(sent.size(), before + c.packets);
  }
}

TEST_F(PanelOnMemoryLine, CardWithBadParityIsDroppedAndCounted) {
  Start({});
  ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  // Instead of the reader's ACK to the next poll: a 26-bit read with both parity bits wrong.
  replace = [&](const Bytes& reply) {
    const auto parsed = osdp::ParsePacket(reply);
    if (!parsed || parsed->code != osdp::reply::kAck) return reply;
    osdp::Packet raw = *parsed;
    raw.code = osdp::reply::kRaw;
    raw.data = {0, 1, 26, 0, 0x00, 0x80, 0x00, 0x40};
    replace = nullptr;
    return osdp::EncodePacket(raw);
  };
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  EXPECT_EQ(panel_->counters().badParity, 1u);
}

TEST_F(PanelOnMemoryLine, KeypadEntryEndsWhenItsTimeRunsOut) {
  Start({});
  const Bytes inputs{0, 0, 1, 1, 0};  // keypad only, 1 second
  ASSERT_EQ(Send(1, 107, inputs), K2K_ACCEPTED);
  replace = [&](const Bytes& reply) {
    const auto parsed = osdp::ParsePacket(reply);
    if (!parsed || parsed->code != osdp::reply::kAck) return reply;
    osdp::Packet keys = *parsed;
    keys.code = osdp::reply::kKeypad;
    keys.data = {0, 2, '4', '2'};
    replace = nullptr;
    return osdp::EncodePacket(keys);
  };
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  line_->SleepUntil(line_->Now() + std::chrono::milliseconds(1100));
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 35);
  EXPECT_EQ(record[2], 4);
  EXPECT_EQ(record[3], 2);
  EXPECT_EQ(record[4], 255);
}

TEST_F(PanelOnMemoryLine, ReaderRefusingTheKeyStaysOffline) {
  secret::KeyBytes readerKey{}, panelKey{};
  readerKey.fill(1);
  panelKey.fill(2);
  Start(ReaderWith(readerKey), PanelWith(panelKey));
  EXPECT_EQ(Send(1, 8, {}), K2K_COMMUNICATION_FAILURE);
  EXPECT_FALSE(panel_->online(1));
  EXPECT_EQ(terminal_.shortBeeps(), 0);
}

// What a reader may send in answer to a poll: events become records; status reports,
// manufacturer replies and the like are taken and counted, never shown as events.
TEST_F(PanelOnMemoryLine, EveryPollReplyHasADefinedOutcome) {
  namespace rep = osdp::reply;
  struct Case {
    const char* name;
    std::uint8_t code;
    Bytes data;
    std::int32_t result;
    Bytes record;  // the record's first bytes when an event
    std::size_t ignored;
  };
  const Case cases[] = {
      // The conformance suite's sample read: 75 bits, low byte of the count first; the
      // number has 22 digits, the last 20 are kept.
      {"raw_75_bits",
       rep::kRaw,
       {0, 0, 0x4B, 0x00, 0x09, 0xA4, 0x49, 0x4A, 0xA3, 0x27, 0x4C, 0xD5, 0x2B, 0xC0},
       K2K_EVENT,
       {2, 0, 2, 2, 8, 7, 0, 1, 7, 4, 5, 8, 8, 0, 4, 3, 9, 6, 2, 7, 1, 8},
       0},
      {"raw_wiegand_reader_1",
       rep::kRaw,
       {1, 1, 26, 0, 0x10, 0x20, 0x30, 0x40},
       K2K_EVENT,
       {3, 0, 2, 1, 1, 3, 6, 3, 2, 255},
       0},
      {"raw_cut", rep::kRaw, {0, 0, 32, 0, 0x12}, K2K_NO_EVENT, {}, 0},
      {"fmt_digits",
       rep::kFmt,
       {0, 0, 4, '0', '4', '2', '1'},
       K2K_EVENT,
       {2, 0, 0, 4, 2, 1, 255},
       0},
      {"fmt_letters", rep::kFmt, {0, 0, 3, '4', 'A', '2'}, K2K_NO_EVENT, {}, 0},
      {"keypad_hash", rep::kKeypad, {0, 3, '1', '2', 0x0D}, K2K_EVENT, {1, 35, 1, 2, 255}, 0},
      {"keypad_star", rep::kKeypad, {0, 2, '9', 0x7F}, K2K_EVENT, {1, 42, 9, 255}, 0},
      {"istatr_entry", rep::kIstatr, {1, 0}, K2K_EVENT, {4, 0, 255}, 0},
      {"istatr_exit", rep::kIstatr, {0, 1, 1, 1}, K2K_EVENT, {4, 1, 255}, 0},
      {"lstatr", rep::kLstatr, {1, 0}, K2K_NO_EVENT, {}, 1},
      {"ostatr", rep::kOstatr, {0, 1}, K2K_NO_EVENT, {}, 1},
      {"pdcap_unknown_codes", rep::kPdcap, {0x40, 1, 1, 0xFE, 9, 9}, K2K_NO_EVENT, {}, 1},
      {"com", rep::kCom, {1, 0x80, 0x25, 0, 0}, K2K_NO_EVENT, {}, 1},
      {"mfgrep", rep::kMfgrep, {0x0A, 0x00, 0x17, 1, 2, 3}, K2K_NO_EVENT, {}, 1},
      {"xrd", rep::kXrd, {0x01, 0x02}, K2K_NO_EVENT, {}, 1},
      {"unknown_code", 0x7E, {}, K2K_NO_EVENT, {}, 1},
      {"nak_unknown_command", rep::kNak, {osdp::nak::kUnknown}, K2K_REFUSED, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({});
    ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    answer = [&](const Bytes& command) -> std::optional<Bytes> {
      if (Parsed(command).code != osdp::command::kPoll) return std::nullopt;
      answer = nullptr;
      return ReplyTo(command, c.code, c.data);
    };
    Bytes record;
    EXPECT_EQ(Poll(record), c.result);
    EXPECT_EQ(ByteMismatch(Bytes(record.begin(),
                                 record.begin() + static_cast<std::ptrdiff_t>(c.record.size())),
                           c.record),
              "");
    EXPECT_EQ(panel_->counters().ignoredReplies, c.ignored);
    EXPECT_TRUE(panel_->online(1));
    EXPECT_EQ(Poll(record), K2K_NO_EVENT);  // nothing left behind
  }
}

// What a command's answer means to the caller: osdp_OUT may be answered with the outputs'
// status; a reply that answers nothing the console asked is no success.
TEST_F(PanelOnMemoryLine, CommandAnswers) {
  namespace rep = osdp::reply;
  struct Case {
    const char* name;
    std::uint8_t command;
    std::uint8_t code;
    Bytes data;
    std::int32_t result;
  };
  const Case cases[] = {
      {"out_ostatr", 1, rep::kOstatr, {1, 0}, K2K_ACCEPTED},
      {"buz_ostatr", 8, rep::kOstatr, {1, 0}, K2K_COMMUNICATION_FAILURE},
      {"buz_mfgrep", 8, rep::kMfgrep, {0x0A, 0x00, 0x17}, K2K_COMMUNICATION_FAILURE},
      {"buz_nak_record", 8, rep::kNak, {osdp::nak::kCannotDo}, K2K_REFUSED},
      {"relay_nak_unknown", 2, rep::kNak, {osdp::nak::kUnknown}, K2K_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({});
    ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    answer = [&](const Bytes& command) -> std::optional<Bytes> {
      answer = nullptr;
      return ReplyTo(command, c.code, c.data);
    };
    EXPECT_EQ(Send(1, c.command, {}), c.result);
    EXPECT_TRUE(panel_->online(1));
  }
}

// osdp_BUSY as a standard reader sends it: in the clear, sequence 0. The same bytes go
// again after a pause, the reader is not lost, the command is done once.
TEST_F(PanelOnMemoryLine, BusyReaderIsAskedAgainWithTheSameBytes) {
  for (const bool secure : {false, true}) {
    SCOPED_TRACE(secure ? "secure" : "plain");
    secret::KeyBytes key{};
    key.fill(0x5C);
    Start(secure ? ReaderWith(key) : sim::OsdpReaderOptions{},
          secure ? PanelWith(key) : OsdpSettings{});
    ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    const int beeps = terminal_.shortBeeps();
    int busy = 2;
    replace = [&](const Bytes& reply) {
      if (busy-- <= 0) return reply;
      return ReplyTo(reply, osdp::reply::kBusy, {}, 0);
    };
    const std::size_t before = sent.size();
    EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    replace = nullptr;
    ASSERT_EQ(sent.size(), before + 3);
    EXPECT_EQ(ByteMismatch(sent[before + 1], sent[before]), "");
    EXPECT_EQ(ByteMismatch(sent[before + 2], sent[before]), "");
    EXPECT_EQ(terminal_.shortBeeps(), beeps + 1);
    EXPECT_EQ(panel_->counters().busyReplies, 2u);
    EXPECT_EQ(panel_->counters().readersLost, 0u);
    EXPECT_EQ(panel_->secure(1), secure);
  }
}

// NAKs that mean "start again": the reader is brought back with sequence 0 (and a new
// session when there was one) and the command asked once more. Other NAKs are a refusal.
TEST_F(PanelOnMemoryLine, NakReasonsThatRestartTheReader) {
  struct Case {
    const char* name;
    bool secure;
    std::uint8_t reason;
    bool ownCount;  // the NAK carries the reader's next number rather than ours
    std::int32_t result;
    bool restarted;
  };
  const Case cases[] = {
      {"sequence_own_count", false, osdp::nak::kSequence, true, K2K_ACCEPTED, true},
      {"sequence_in_session", true, osdp::nak::kSequence, false, K2K_ACCEPTED, true},
      // The reader timed its session out: it answers in the clear whatever it finds.
      {"session_dropped_length", true, osdp::nak::kLength, false, K2K_ACCEPTED, true},
      {"security_condition", true, osdp::nak::kNeedsSecurity, false, K2K_ACCEPTED, true},
      {"unknown_command", false, osdp::nak::kUnknown, false, K2K_REFUSED, false},
      {"cannot_do", false, osdp::nak::kCannotDo, false, K2K_REFUSED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    secret::KeyBytes key{};
    key.fill(0x6D);
    Start(c.secure ? ReaderWith(key) : sim::OsdpReaderOptions{},
          c.secure ? PanelWith(key) : OsdpSettings{});
    ASSERT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
    answer = [&](const Bytes& command) -> std::optional<Bytes> {
      answer = nullptr;
      const std::uint8_t sequence = Parsed(command).sequence;
      return ReplyTo(command, osdp::reply::kNak, {c.reason},
                     c.ownCount ? std::optional<std::uint8_t>(sequence % 3 + 1) : std::nullopt);
    };
    const std::size_t before = sent.size();
    EXPECT_EQ(Send(1, 8, {}), c.result);
    const auto codes = Codes(sent, before);
    const bool restarted = codes.size() > 1 && codes[1] == osdp::command::kId &&
                           Parsed(sent[before + 1]).sequence == 0;
    EXPECT_EQ(restarted, c.restarted);
    EXPECT_EQ(codes.back(), osdp::command::kBuz);
    EXPECT_EQ(panel_->secure(1), c.secure);
  }
}

// A reader that only knows the checksum answers the first CRC-16 packet with NAK "check
// character" (as a freshly started reader: its sequence 3); from then on the checksum.
TEST_F(PanelOnMemoryLine, ChecksumOnlyReaderIsTalkedToWithTheChecksum) {
  Start({});
  answer = [](const Bytes& command) -> std::optional<Bytes> {
    if ((command[4] & osdp::kControlCrc) == 0) return std::nullopt;
    return ReplyTo(command, osdp::reply::kNak, {osdp::nak::kCheck}, 3, false);
  };
  replace = [](const Bytes& reply) {
    osdp::Packet p = Parsed(reply);
    if (p.code != osdp::reply::kPdcap) return reply;
    for (std::size_t i = 0; i + 2 < p.data.size(); i += 3) {
      if (p.data[i] == osdp::capability::kCheckCharacter) p.data[i + 1] = 0;
    }
    return osdp::EncodePacket(p);
  };
  EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  ASSERT_GE(sent.size(), 5u);
  EXPECT_TRUE(Parsed(sent[0]).crc);
  for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_FALSE(Parsed(sent[i]).crc) << i;
  EXPECT_EQ(terminal_.shortBeeps(), 1);
}

// The whole start-up and a secure poll and beep against an independently computed session:
// the panel must put on the wire exactly what a standard reader derives. Then a BUSY inside
// the session: it moves the chain on, so the repeat is sealed anew.
TEST_F(PanelOnMemoryLine, SecureSessionMatchesTheStandardsBytes) {
  namespace v = osdp::vectors;
  OsdpSettings settings = PanelWith(v::kScbk.bytes());
  settings.random = [](std::span<std::uint8_t> out) {
    std::copy(v::kRndA.begin(), v::kRndA.end(), out.begin());
    return true;
  };
  Start({}, std::move(settings));
  std::vector<std::uint8_t> steps;
  // The reader's end of the session, from the same values.
  osdp::SecureChannel mirror(osdp::Role::Reader);
  mirror.Establish(osdp::DeriveSessionKeys(v::kScbk, v::kRndA), v::kInitialRmac);
  std::size_t secured = 0;  // commands of the session so far
  int busy = 0;
  answer = [&](const Bytes& command) -> std::optional<Bytes> {
    const osdp::Packet c = Parsed(command);
    steps.push_back(c.code);
    namespace cmd = osdp::command;
    namespace rep = osdp::reply;
    const auto handshake = [&](std::uint8_t type, std::uint8_t code, Bytes data) {
      osdp::Packet r = Parsed(ReplyTo(command, code, std::move(data)));
      r.security = osdp::SecurityBlock{type, {1}};
      return osdp::EncodePacket(r);
    };
    const auto inSession = [&](std::uint8_t code, Bytes data) {
      osdp::Packet opened = c;
      EXPECT_EQ(mirror.Open(command, opened), osdp::SecureChannel::Opened::Ok);
      const std::size_t at = 2 * secured++;
      if (at + 1 < std::size(v::kSessionPackets)) {
        EXPECT_EQ(ByteMismatch(command, v::kSessionPackets[at].wire), "");
      }
      Bytes reply = mirror.Seal(Parsed(ReplyTo(command, code, std::move(data))));
      if (at + 1 < std::size(v::kSessionPackets)) {
        EXPECT_EQ(ByteMismatch(reply, v::kSessionPackets[at + 1].wire), "");
      }
      return reply;
    };
    switch (c.code) {
      case cmd::kId:
        EXPECT_EQ(c.sequence, 0);
        return ReplyTo(command, rep::kPdid, Bytes(12, 0));
      case cmd::kCap:
        return ReplyTo(command, rep::kPdcap, {8, 1, 0, 9, 1, 0});
      case cmd::kChlng: {
        EXPECT_TRUE(c.security && c.security->type == osdp::scs::k11 &&
                    c.security->data == Bytes{osdp::scs::kUsesScbk});
        Bytes data(8, 0);  // cUID
        data.insert(data.end(), v::kRndB.begin(), v::kRndB.end());
        data.insert(data.end(), v::kClientCryptogram.begin(), v::kClientCryptogram.end());
        return handshake(osdp::scs::k12, rep::kCcrypt, data);
      }
      case cmd::kScrypt:
        EXPECT_EQ(ByteMismatch(c.data, v::kServerCryptogram), "");
        return handshake(osdp::scs::k14, rep::kRmacI,
                         Bytes(v::kInitialRmac.begin(), v::kInitialRmac.end()));
      case cmd::kPoll:
        return inSession(rep::kRaw, v::kSessionPackets[1].data);
      case cmd::kBuz:
        return inSession(busy-- > 0 ? rep::kBusy : rep::kAck, {});
      default:
        ADD_FAILURE() << "unexpected command " << int(c.code);
        return std::nullopt;
    }
  };
  Bytes record;
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(ByteMismatch(Bytes(record.begin(), record.begin() + 10),
                         Bytes{2, 0, 2, 1, 1, 3, 6, 3, 2, 255}),
            "");
  EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  EXPECT_TRUE(panel_->secure(1));
  const std::vector<std::uint8_t> expected = {osdp::command::kId,    osdp::command::kCap,
                                              osdp::command::kChlng, osdp::command::kScrypt,
                                              osdp::command::kPoll,  osdp::command::kBuz};
  EXPECT_EQ(steps, expected);
  busy = 1;
  const std::size_t before = sent.size();
  EXPECT_EQ(Send(1, 8, {}), K2K_ACCEPTED);
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(Parsed(sent[before]).sequence, Parsed(sent[before + 1]).sequence);
  EXPECT_NE(sent[before], sent[before + 1]);
  EXPECT_EQ(panel_->counters().busyReplies, 1u);
  EXPECT_TRUE(panel_->secure(1));
}

Bytes MessageCommand(const std::string& line1, const std::string& line2, std::uint8_t time) {
  Bytes data(33, ' ');
  std::copy(line1.begin(), line1.end(), data.begin());
  std::copy(line2.begin(), line2.end(), data.begin() + 16);
  data[32] = time;
  return data;
}

std::string ShownDate(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%d/%m/%y %H:%M", &local));
}

// A standard message with the date marker keeps its date: its first line goes again, before
// the poll, when the minute shown has changed. A reader that was lost gets the standard
// message again.
TEST_F(PanelOnMemoryLine, DatedStandardMessageFollowsTheClock) {
  std::time_t now = 1'790'000'000;  // any time, at a whole minute
  now -= now % 60;
  OsdpSettings settings;
  settings.wallClock = [&] { return now; };
  Start({}, std::move(settings));
  ASSERT_EQ(Send(1, 104, MessageCommand("\xFE", "   Bienvenido", 255)), K2K_ACCEPTED);
  Bytes record;
  const auto pollSends = [&] {
    const std::size_t before = sent.size();
    EXPECT_EQ(Poll(record), K2K_NO_EVENT);
    return Codes(sent, before);
  };
  const std::vector<std::uint8_t> pollOnly = {osdp::command::kPoll};
  const std::vector<std::uint8_t> textThenPoll = {osdp::command::kText, osdp::command::kPoll};
  now += 59;
  EXPECT_EQ(pollSends(), pollOnly);
  now += 1;
  EXPECT_EQ(pollSends(), textThenPoll);
  const osdp::Packet text = Parsed(sent[sent.size() - 2]);
  const std::string shown(text.data.begin() + 6, text.data.end());
  EXPECT_EQ(shown.substr(0, 14), ShownDate(now));
  EXPECT_EQ(text.data[1], osdp::kTextPermanent);
  EXPECT_EQ(text.data[3], 1);  // the first line only
  EXPECT_EQ(pollSends(), pollOnly);
  // A timed message leaves the standard one as it was.
  ASSERT_EQ(Send(1, 104, MessageCommand("Hola", "", 5)), K2K_ACCEPTED);
  now += 60;
  EXPECT_EQ(pollSends(), textThenPoll);
  // A standard message without the marker is not sent again as time goes by...
  ASSERT_EQ(Send(1, 104, MessageCommand("Cerrado", "Hasta luego", 255)), K2K_ACCEPTED);
  now += 120;
  EXPECT_EQ(pollSends(), pollOnly);
  // ...but a reader lost and back (perhaps restarted) is given it whole.
  answer = [](const Bytes&) -> std::optional<Bytes> { return Bytes{}; };
  EXPECT_EQ(Poll(record), K2K_NO_RESPONSE);
  answer = nullptr;
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  const std::size_t before = sent.size();
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  const std::vector<std::uint8_t> wholeThenPoll = {osdp::command::kText, osdp::command::kText,
                                                   osdp::command::kPoll};
  ASSERT_EQ(Codes(sent, before), wholeThenPoll);
  const osdp::Packet row2 = Parsed(sent[before + 1]);
  EXPECT_EQ(row2.data[3], 2);
  EXPECT_EQ(std::string(row2.data.begin() + 6, row2.data.end()), "Hasta luego     ");
  EXPECT_EQ(pollSends(), pollOnly);
}

}  // namespace
}  // namespace kavro::k2k
