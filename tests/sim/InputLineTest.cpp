#include <gtest/gtest.h>

#include "InputLine.h"
#include "tests/support/CaseName.h"

namespace kavro::sim {
namespace {

EventRecord Record(std::vector<std::uint8_t> head) {
  EventRecord record;
  record.fill(kEmptySlot);
  std::copy(head.begin(), head.end(), record.begin());
  return record;
}

struct GoodEvent {
  const char* line;
  std::uint8_t terminal;
  EventRecord record;
};

void PrintTo(const GoodEvent& event, std::ostream* out) {
  *out << '"' << event.line << '"';
}

class GoodEventLine : public testing::TestWithParam<GoodEvent> {};

TEST_P(GoodEventLine, MakesTheRecord) {
  const auto parsed = ParseInputLine(GetParam().line);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const auto* event = std::get_if<QueueEvent>(&parsed.command);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->terminal, GetParam().terminal);
  EXPECT_EQ(event->record, GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(
    Events, GoodEventLine,
    testing::Values(GoodEvent{"card 1 reader1 12345678", 1, Record({2, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
                    GoodEvent{"card 2 reader2 0042 exit", 2, Record({3, 1, 0, 0, 4, 2})},
                    GoodEvent{"  card\t255 reader1 7 entry  \r", 255, Record({2, 0, 7})},
                    GoodEvent{
                        "card 1 reader1 99999999999999999999", 1,
                        Record({2, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9})},
                    GoodEvent{"key 1 1234#", 1, Record({1, 35, 1, 2, 3, 4})},
                    GoodEvent{"key 3 9*", 3, Record({1, 42, 9})},
                    GoodEvent{"key 1 #", 1, Record({1, 35})},
                    GoodEvent{"turnstile 1 entry", 1, Record({4, 0})},
                    GoodEvent{"turnstile 4 exit", 4, Record({4, 1})}),
    [](const testing::TestParamInfo<GoodEvent>& info) {
      return CaseName(info.index, info.param.line);
    });

TEST(InputLine, ControlLines) {
  EXPECT_TRUE(std::holds_alternative<ShowState>(ParseInputLine("state").command));
  EXPECT_TRUE(std::holds_alternative<LineClose>(ParseInputLine("close").command));
  EXPECT_TRUE(std::holds_alternative<LineOpen>(ParseInputLine("open").command));
  EXPECT_TRUE(std::holds_alternative<Quit>(ParseInputLine("quit").command));
  const auto silent = ParseInputLine("silent 2 on");
  ASSERT_TRUE(silent.ok());
  EXPECT_EQ(std::get<SetSilent>(silent.command).terminal, 2);
  EXPECT_TRUE(std::get<SetSilent>(silent.command).on);
  EXPECT_FALSE(std::get<SetSilent>(ParseInputLine("silent 2 off").command).on);
  EXPECT_EQ(std::get<WaitFor>(ParseInputLine("wait 250").command).delay.count(), 250);
  for (const char* nothing : {"", "   ", "# a comment", "  #card 1 reader1 1", "\r"}) {
    const auto parsed = ParseInputLine(nothing);
    EXPECT_TRUE(parsed.ok()) << nothing;
    EXPECT_TRUE(std::holds_alternative<NoCommand>(parsed.command)) << nothing;
  }
}

class BadLine : public testing::TestWithParam<const char*> {};

TEST_P(BadLine, IsRefusedWithAReason) {
  const auto parsed = ParseInputLine(GetParam());
  EXPECT_FALSE(parsed.ok());
  EXPECT_TRUE(std::holds_alternative<NoCommand>(parsed.command));
}

INSTANTIATE_TEST_SUITE_P(Lines, BadLine,
                         testing::Values("card 1 reader1 123456789012345678901",  // 21 digits
                                         "card 1 reader1 12a4", "card 1 reader1 -12",
                                         "card 1 reader1", "card 1 reader3 12",
                                         "card 1 reader1 12 sideways", "card 0 reader1 12",
                                         "card 256 reader1 12", "card x reader1 12",
                                         "card 1 reader1 12 entry extra", "key 1 1234",
                                         "key 1 12a#", "key 1 123456789012345678901#", "key 1 12#3",
                                         "turnstile 1", "turnstile 1 in", "silent 1 maybe",
                                         "silent 1", "wait", "wait -5", "wait soon", "state now",
                                         "quit please", "crad 1", "CARD 1 reader1 1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return CaseName(info.index, info.param);
                         });

}  // namespace
}  // namespace kavro::sim
