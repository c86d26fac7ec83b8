// kavro2k against kavro-sim pacing both ways as a real line does (--pace-requests): each
// request takes its own wire time to arrive before the reply starts, however quickly the
// pseudo-terminal's drain returns. Every command the console sends, at every speed it offers.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr std::int32_t kPoll = 207, kRecordSize = 22;

using Block = std::array<std::uint8_t, 100>;

struct Command {
  std::int32_t code;
  std::int32_t length;
};

// Beep, the two timed relays, the general configuration, a message and the input
// configuration, with their data lengths as the console sends them.
constexpr std::array<Command, 6> kConsoleCommands{
    {{8, 0}, {1, 0}, {2, 0}, {100, 50}, {104, 33}, {107, 5}}};

class PacedLine : public testing::TestWithParam<std::int32_t> {
 protected:
  void TearDown() override { FinalizaCom(); }
};

TEST_P(PacedLine, EveryCommandAndPollIsAnsweredInTime) {
  SimProcess sim(3, {"--pace-requests"});
  ASSERT_TRUE(sim.started());
  ASSERT_EQ(InicializaCom(3, GetParam()) & 0xFF, K2K_OPENED);
  Block block{};
  block.fill(1);
  for (const Command& command : kConsoleCommands) {
    EXPECT_EQ(Envia_Dados(1, block.data(), command.code, command.length, 0), K2K_ACCEPTED)
        << "command " << command.code;
  }
  Block record{};
  EXPECT_EQ(Recebe_Dados(1, record.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  EXPECT_EQ(Recebe_Dados(1, record.data(), kPoll, kRecordSize, 0), K2K_EVENT);
  EXPECT_EQ(record[2], 1);
  EXPECT_EQ(Recebe_Dados(1, record.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);

  // Each went once: one RESET at the start, no repeat.
  ASSERT_TRUE(sim.WaitForLines("T1 event confirmed", 1));
  EXPECT_EQ(sim.Count("T1 reset"), 1u);
  EXPECT_EQ(sim.Count("T1 repeat"), 0u);
  EXPECT_EQ(sim.Count("T1 refused"), 0u);
  EXPECT_EQ(sim.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacedLine, testing::Values(1200, 2400, 9600),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
