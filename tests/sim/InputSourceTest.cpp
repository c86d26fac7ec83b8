#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputSource.h"

namespace kavro::sim {
namespace {

using namespace std::chrono_literals;

class InputSourceTest : public testing::Test {
 protected:
  void Run(Clock::time_point at) {
    source_.Run(
        at,
        [this](const InputCommand& command) -> std::string {
          run_.push_back(command.index());
          return std::holds_alternative<SetSilent>(command) ? "no terminal 9 on this line" : "";
        },
        [this](const std::string& message) { complaints_.push_back(message); });
  }

  InputSource source_{"script.txt"};
  std::vector<std::size_t> run_;  // variant indices of the commands run
  std::vector<std::string> complaints_;
  Clock::time_point t0_ = Clock::time_point{} + 100s;
};

constexpr std::size_t kEvent = 1, kState = 2;

TEST_F(InputSourceTest, WaitHoldsTheLinesAfterIt) {
  source_.Feed("card 1 reader1 1\nwait 100\nstate\n");
  Run(t0_);
  EXPECT_EQ(run_, (std::vector<std::size_t>{kEvent}));
  ASSERT_TRUE(source_.NextWake());
  EXPECT_EQ(*source_.NextWake(), t0_ + 100ms);
  Run(t0_ + 99ms);
  EXPECT_EQ(run_.size(), 1u);
  Run(t0_ + 100ms);
  EXPECT_EQ(run_, (std::vector<std::size_t>{kEvent, kState}));
  EXPECT_FALSE(source_.NextWake());
}

TEST_F(InputSourceTest, LineCountsOnceComplete) {
  source_.Feed("sta");
  Run(t0_);
  EXPECT_TRUE(run_.empty());
  source_.Feed("te\nstate");
  Run(t0_);
  EXPECT_EQ(run_.size(), 1u);
  EXPECT_FALSE(source_.exhausted());
  source_.Finish();  // a last line without its newline still counts
  Run(t0_);
  EXPECT_EQ(run_.size(), 2u);
  EXPECT_TRUE(source_.exhausted());
}

TEST_F(InputSourceTest, BadLinesAreNamedAndSkipped) {
  source_.Feed("# events\n\ncrad 1\nsilent 9 on\n" + std::string(5000, 'x') + "\nstate\n");
  Run(t0_);
  EXPECT_EQ(complaints_,
            (std::vector<std::string>{
                "script.txt:3: unknown command 'crad' (card, key, turnstile, state, silent, "
                "close, open, wait, quit)",
                "script.txt:4: no terminal 9 on this line",
                "script.txt:5: line longer than 4096 characters"}));
  EXPECT_EQ(run_.back(), kState);
}

TEST_F(InputSourceTest, TrailingWaitKeepsTheSourceBusy) {
  source_.Feed("wait 50\n");
  source_.Finish();
  Run(t0_);
  EXPECT_FALSE(source_.exhausted());
  Run(t0_ + 50ms);
  EXPECT_TRUE(source_.exhausted());
}

}  // namespace
}  // namespace kavro::sim
