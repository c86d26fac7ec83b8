// The library's calls on a line with the impairments of a real RS-485 line,
// one at a time and all mixed, at the speeds the field uses.
#include <chrono>
#include <ostream>
#include <string>

#include "LineFixture.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;

struct LineCase {
  std::string name;
  Impairments impairments;
  std::vector<std::uint8_t> before;  // bytes on the line toward the terminals first
};

void PrintTo(const LineCase& line, std::ostream* out) {
  *out << line.name;
}

// A header declaring 50 data bytes, 3 of them.
const std::vector<std::uint8_t> kCutRequest{0xA5, 0x01, 0x00, 100, 50, 1, 2, 3};

std::vector<LineCase> LineCases() {
  return {
      {"Clean", {}, {}},
      {"Replies40msLate", {.replyDelay = 40ms}, {}},
      {"Replies120msLate", {.replyDelay = 120ms}, {}},
      {"StrayMarkerBeforeEveryReply", {.strayMarker = 1}, {}},
      {"CutFrameBeforeEveryReply", {.cutReply = 1}, {}},
      {"Echo", {.echo = true}, {}},
      {"CutRequestFirst", {}, kCutRequest},
      {"Noise", {.noise = 0.5, .seed = 7}, {}},
  };
}

struct Script {
  std::vector<int> results;
  std::vector<std::uint8_t> carriedOut;
};

// What the console does: a beep and a poll to terminals 1 and 5, three times,
// with an event waiting at 5, and a beep and a poll to terminal 9, which is silent.
Script RunScript(std::uint32_t speed, const LineCase& line) {
  OnALine at(speed, line.impairments);
  if (!line.before.empty()) at.line.SendTowardTerminals(line.before);
  at.terminals.QueueEvent(5, NumberedEvent(42));
  Script script;
  for (int round = 0; round < 3; ++round) {
    for (std::uint8_t terminal : {1, 5}) {
      script.results.push_back(at.Send(terminal, 8));
      script.results.push_back(at.Poll(terminal));
    }
  }
  script.results.push_back(at.Send(9, 8));
  script.results.push_back(at.Poll(9));
  script.carriedOut = at.CarriedOutCodes();
  return script;
}

class ImpairedLine : public ::testing::TestWithParam<std::tuple<LineCase, std::uint32_t>> {};

TEST_P(ImpairedLine, EveryCallGetsTheCleanLineAnswer) {
  const auto& [line, speed] = GetParam();
  const Script script = RunScript(speed, line);
  const std::vector<int> clean{31, 41, 31, 40, 31, 41, 31, 41, 31, 41, 31, 41, 21, 21};
  EXPECT_EQ(script.results, clean);
  // Six beeps and six polls carried out, each once; nothing for the silent terminal.
  EXPECT_EQ(script.carriedOut.size(), 12u);
}

INSTANTIATE_TEST_SUITE_P(Lines, ImpairedLine,
                         ::testing::Combine(::testing::ValuesIn(LineCases()),
                                            ::testing::Values(1200u, 9600u, 115200u)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "At" +
                                  std::to_string(std::get<1>(info.param));
                         });

// A frame the line leaves unfinished is given up once the line has been quiet
// for a frame gap, not at the end of the reply window: the reply after it is
// taken as it arrives (the pause after the cut frame is 30 ms, the window 150).
TEST(CutReply, GivenUpAtTheFrameGapNotAtTheDeadline) {
  OnALine at(9600, {.cutReply = 1});
  ASSERT_EQ(at.Send(1, 8), K2K_ACCEPTED);  // brings terminal 1 in step
  const auto before = at.line.Now();
  EXPECT_EQ(at.Send(1, 8), K2K_ACCEPTED);
  EXPECT_LT(at.line.Now() - before, 100ms);
}

// The console's way with a terminal: poll until an event comes, then the
// automatic reply (beep, relay, message, inputs), each command tried up to
// three times. On a line with every impairment at once, no event is lost or
// shown twice, and no command is carried out twice or reported accepted
// without being carried out.
TEST(MixedLine, AThousandEventsNoneLostNoneTwiceNothingDoneTwice) {
  constexpr unsigned kEvents = 1000;
  OnALine at(9600, Impairments{.echo = true,
                               .strayMarker = 0.2,
                               .noise = 0.2,
                               .cutRequest = 0.05,
                               .damageReply = 0.05,
                               .loseReply = 0.05,
                               .lateReply = 0.3,
                               .lateBy = 120ms,
                               .seed = 2026});
  for (unsigned i = 0; i < kEvents; ++i) at.terminals.QueueEvent(1, NumberedEvent(i));

  std::vector<EventRecord> shown;
  int polls = 0;
  while (shown.size() < kEvents && polls < 20 * static_cast<int>(kEvents)) {
    ++polls;
    EventRecord record{};
    if (at.Poll(1, &record) != K2K_EVENT) continue;
    shown.push_back(record);
    const unsigned n = static_cast<unsigned>(shown.size());
    std::array<std::uint8_t, 33> message{};
    message.fill(static_cast<std::uint8_t>('0' + n % 10));
    message[32] = 2;
    const std::array<std::uint8_t, 5> inputs{1, 2, 3, 4, static_cast<std::uint8_t>(n)};
    const std::pair<std::uint8_t, std::span<const std::uint8_t>> reply[] = {
        {8, {}}, {1, {}}, {104, message}, {107, inputs}};
    for (const auto& [command, data] : reply) {
      const std::size_t before = at.terminals.CarriedOut().size();
      int result = 0;
      for (int attempt = 0; attempt < 3 && result != K2K_ACCEPTED; ++attempt) {
        result = at.Send(1, command, data);
      }
      const std::size_t done = at.terminals.CarriedOut().size() - before;
      ASSERT_LE(done, 1u) << "command " << int(command) << " after event " << n;
      if (result == K2K_ACCEPTED) {
        ASSERT_EQ(done, 1u) << "command " << int(command) << " after event " << n;
      }
    }
  }
  ASSERT_EQ(shown.size(), kEvents);
  for (unsigned i = 0; i < kEvents; ++i) ASSERT_EQ(shown[i], NumberedEvent(i)) << i;
  EXPECT_EQ(at.terminals.EventsQueued(1), 0u);  // the last one confirmed by its reply
}

}  // namespace
}  // namespace kavro::test
