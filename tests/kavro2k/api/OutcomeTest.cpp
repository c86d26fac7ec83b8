// Every outcome a call can have, on each protocol's backend over the line model, and the result
// code the library returns for it. One table: a protocol that answers the wrong outcome, or an
// outcome mapped to the wrong code, fails its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Backend.h"
#include "FaultyTerminals.h"
#include "LineModel.h"
#include "OsdpFarEnd.h"
#include "OsdpPanel.h"
#include "OsdpReader.h"
#include "ResultCode.h"
#include "Session.h"
#include "Terminal.h"
#include "common/osdp/Packet.h"
#include "common/protocol/Commands.h"
#include "kavro2k.h"

namespace kavro::test {
namespace {

using k2k::Outcome;

// A backend open on a line model, with terminal (or reader) 1 answering and nobody at 2.
class OpenLine {
 public:
  // Devices are destroyed through this base by the unique_ptr that Open returns, so the destructor
  // has to be virtual.
  virtual ~OpenLine() = default;
  virtual k2k::Backend& backend() = 0;
  // Leaves one event waiting at device 1, so that the next poll there has something to take.
  virtual void QueueCard() = 0;
  virtual LineModel& line() = 0;
};

// Member order matters: the line holds a reference to the terminals and the session one to the
// line, so they are built in that order and destroyed in reverse. A port of the line model clears
// a pointer inside the line when it goes, so the line has to outlive it.
class KavroLine final : public OpenLine {
 public:
  // An ASSERT macro returns from its function, which a constructor does not allow, hence EXPECT: a
  // failed open is reported and the test runs on.
  KavroLine() { EXPECT_EQ(session_.Open({}, 9600), k2k::OpenResult::Ok); }
  k2k::Backend& backend() override { return session_; }
  void QueueCard() override {
    EventRecord record;
    record.fill(255);
    record[0] = 2;
    record[1] = 0;
    terminals_.QueueEvent(1, record);
  }
  LineModel& line() override { return line_; }

 private:
  FaultyTerminals terminals_{{1}};
  LineModel line_{terminals_};
  // The line is passed twice, as the opener of ports and as the clock, so time passes in the model
  // when the session waits.
  k2k::Session session_{line_, line_};
};

class Quiet : public sim::TerminalListener {
 public:
  void OnLine(const std::string&) override {}
  void OnChanged(std::uint8_t) override {}
};

// Here too the order of the members is the order of their dependence: the lambda in end_ uses
// reader_, and the line refers to end_.
class OsdpLine final : public OpenLine {
 public:
  OsdpLine() { EXPECT_EQ(panel_.Open({}, 9600), k2k::OpenResult::Ok); }
  k2k::Backend& backend() override { return panel_; }
  void QueueCard() override {
    terminal_.QueueEvent(
        sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "5"));
  }
  LineModel& line() override { return line_; }

 private:
  Quiet listener_;
  sim::Terminal terminal_{1, listener_};
  sim::OsdpReader reader_{terminal_, {}};
  // The simulator's reader answers whatever address it is asked at: here it is reader 1 alone.
  OsdpFarEnd end_{[this](const OsdpFarEnd::Bytes& packet, FarEnd::Clock::time_point at) {
    const auto parsed = osdp::ParsePacket(packet);
    // Empty bytes stand for silence. A beep to address 2 parses but stops here, which is what the
    // NobodyThere row relies on.
    if (!parsed || parsed->address != 1) return OsdpFarEnd::Bytes{};
    return reader_.Handle(packet, at).value_or(OsdpFarEnd::Bytes{});
  }};
  LineModel line_{end_};
  k2k::OsdpPanel panel_{line_, line_, {}};
};

enum class Protocol { Kavro, Osdp };

// The members of a line refer to one another, so the object is built in place on the heap and
// stays there.
std::unique_ptr<OpenLine> Open(Protocol protocol) {
  if (protocol == Protocol::Kavro) return std::make_unique<KavroLine>();
  return std::make_unique<OsdpLine>();
}

// Command 8 is accepted without data; the WrongLength row sends it with one byte to get a refusal.
Outcome Beep(OpenLine& at, std::uint8_t address, std::span<const std::uint8_t> data = {}) {
  return at.backend().Send(address, 8, data);
}

// The record is dropped on return: the table compares outcomes, not what the event holds.
Outcome Poll(OpenLine& at, std::uint8_t address) {
  std::array<std::uint8_t, protocol::kEventRecordSize> record{};
  return at.backend().TakeEvent(address, protocol::kPollCommand, record);
}

// One line of the table. The outcome and the code are kept apart so that a wrong answer of the
// backend and a wrong mapping show up as separate failures.
struct Row {
  Protocol protocol;
  std::string situation;
  std::function<Outcome(OpenLine&)> call;
  Outcome outcome;
  std::int32_t code;
};

// GoogleTest finds this by its name and argument type, and prints the situation instead of the raw
// bytes of the row.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.situation;
}

const std::array<std::uint8_t, 1> kOneByte{0};

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (Protocol p : {Protocol::Kavro, Protocol::Osdp}) {
    const std::string name = p == Protocol::Kavro ? "Kavro" : "Osdp";
    // Readers' addresses end at 126; a Kavro terminal's low byte is never 0.
    const std::uint8_t noSuchAddress = p == Protocol::Kavro ? 0 : 127;
    // The calls run after this loop has ended, so noSuchAddress is captured by value. The name
    // prefix keeps the situations of the two protocols distinct.
    const std::vector<Row> own{
        {p, name + "Ack", [](OpenLine& at) { return Beep(at, 1); }, Outcome::Accepted,
         K2K_ACCEPTED},
        {p, name + "WrongLength", [](OpenLine& at) { return Beep(at, 1, kOneByte); },
         Outcome::Refused, K2K_REFUSED},
        {p, name + "Card",
         [](OpenLine& at) {
           // Without this step the same poll is the NothingPending row.
           at.QueueCard();
           return Poll(at, 1);
         },
         Outcome::Event, K2K_EVENT},
        {p, name + "NothingPending", [](OpenLine& at) { return Poll(at, 1); }, Outcome::NoEvent,
         K2K_NO_EVENT},
        {p, name + "Closed",
         [](OpenLine& at) {
           at.backend().Close();
           return Beep(at, 1);
         },
         Outcome::NotOpen, K2K_NOT_INITIALISED},
        {p, name + "NoSuchAddress",
         [noSuchAddress](OpenLine& at) { return Beep(at, noSuchAddress); }, Outcome::BadAddress,
         K2K_BAD_ARGUMENT},
        {p, name + "NobodyThere", [](OpenLine& at) { return Beep(at, 2); }, Outcome::NoResponse,
         K2K_NO_RESPONSE},
        {p, name + "DeviceGone",
         [](OpenLine& at) {
           // Unplugged after a successful open, so the call meets an open port that reports Gone,
           // not a backend that is closed.
           at.line().Unplug();
           return Beep(at, 1);
         },
         Outcome::Failure, K2K_COMMUNICATION_FAILURE},
    };
    rows.insert(rows.end(), own.begin(), own.end());
  }
  return rows;
}

class EveryOutcome : public testing::TestWithParam<Row> {};

TEST_P(EveryOutcome, IsAnsweredAndBecomesItsResultCode) {
  const Row& row = GetParam();
  // A new line for each row: a closed backend or an unplugged adapter does not carry over to the
  // next one.
  const auto at = Open(row.protocol);
  EXPECT_EQ(row.call(*at), row.outcome);
  EXPECT_EQ(k2k::ResultCode(row.outcome), row.code);
}

// The situation becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, EveryOutcome, testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.situation; });

// The table has a row for every outcome on each protocol.
TEST(EveryOutcome, HasARowOnEachProtocol) {
  const auto rows = Rows();
  for (Protocol p : {Protocol::Kavro, Protocol::Osdp}) {
    // Counts through the enumerators by value, from 0 to Failure. This holds while the values have
    // no gaps and Failure is the last: an outcome added after it would not be looked for.
    for (int o = 0; o <= static_cast<int>(Outcome::Failure); ++o) {
      const bool found = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
        return row.protocol == p && row.outcome == static_cast<Outcome>(o);
      });
      EXPECT_TRUE(found) << "outcome " << o << " on protocol " << static_cast<int>(p);
    }
  }
}

}  // namespace
}  // namespace kavro::test
