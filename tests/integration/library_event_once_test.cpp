// Callers of the real library one after another against the simulator: an event
// one of them took never comes to the next (the same cases as on the line model,
// without its clock).
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "kavro2k.h"
#include "library_sim_process.h"
#include "tests/support/EventOnceCases.h"

namespace {

using kavro::test::once::Op;

constexpr int kPort = 11;
constexpr std::int32_t kPoll = 207, kRecordSize = 22;

class EventOnceSim : public testing::TestWithParam<kavro::test::once::Case> {
 protected:
  // What these cases check is which card comes to whom, not when: a window wider than a
  // terminal's keeps a simulator that a loaded machine leaves unscheduled for a while
  // from turning into a lost reply.
  void SetUp() override { setenv("KAVRO2K_REPLY_WINDOW_MS", "600", 1); }
  void TearDown() override {
    FinalizaCom();
    unsetenv("KAVRO2K_REPLY_WINDOW_MS");
  }

  // Feeds `line` to the simulator and waits for the output line that says it is done.
  void Tell(const std::string& line, const std::string& done) {
    const std::size_t before = sim.Count(done);
    sim.Send(line);
    ASSERT_TRUE(sim.WaitForLines(done, before + 1)) << line;
  }

  void Run(const kavro::test::once::Step& step) {
    const std::string terminal = std::to_string(step.terminal);
    std::array<std::uint8_t, 100> block{};
    switch (step.op) {
      case Op::Queue:
        Tell("card " + terminal + " reader1 " + std::to_string(step.card),
             "T" + terminal + " event queued");
        break;
      case Op::Open:
        ASSERT_EQ(InicializaCom(kPort, 9600), K2K_OPENED);
        break;
      case Op::Refused:
        ASSERT_EQ(InicializaCom(0, 9600), K2K_OPEN_FAILED);
        break;
      case Op::Close:
        EXPECT_EQ(FinalizaCom(), 1);
        break;
      case Op::Poll: {
        ASSERT_EQ(Recebe_Dados(step.terminal, block.data(), kPoll, kRecordSize, 0), step.result);
        if (step.result != K2K_EVENT) break;
        unsigned card = 0;
        for (int i = 2; i < kRecordSize && block[i] != 255; ++i) card = card * 10 + block[i];
        EXPECT_EQ(card, step.card);
        break;
      }
      case Op::Beep:
        ASSERT_EQ(Envia_Dados(step.terminal, block.data(), 8, 0, 0), step.result);
        break;
      case Op::Silent:
        Tell("silent " + terminal + " on", "T" + terminal + " silent on");
        break;
      case Op::Speak:
        Tell("silent " + terminal + " off", "T" + terminal + " silent off");
        break;
      case Op::Unplug:
        Tell("close", "closed COM" + std::to_string(kPort));
        break;
      case Op::Plug:
        Tell("open", "serving COM" + std::to_string(kPort));
        break;
    }
  }

  SimProcess sim{kPort, {"--terminals", "1,2"}};
};

TEST_P(EventOnceSim, NoCardComesToTheNextCallerAgain) {
  ASSERT_TRUE(sim.started());
  const auto& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    Run(steps[i]);
    if (HasFatalFailure()) return;
  }
  FinalizaCom();
  EXPECT_EQ(sim.Stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, EventOnceSim, testing::ValuesIn(kavro::test::once::Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
