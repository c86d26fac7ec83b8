// kavro-sim's command line: the console's window for --beside.
#include <gtest/gtest.h>

#include "Options.h"

namespace kavro::sim {
namespace {

struct BesideCase {
  const char* text;
  bool valid;
  std::array<int, 4> rect;
};

class BesideTest : public ::testing::TestWithParam<BesideCase> {};

TEST_P(BesideTest, ParsesTheConsoleWindow) {
  const BesideCase& c = GetParam();
  CommandLine options;
  const std::string error = ParseCommandLine({"--gui", "--beside", c.text}, options);
  if (c.valid) {
    EXPECT_EQ(error, "");
    ASSERT_TRUE(options.beside.has_value());
    EXPECT_EQ(*options.beside, c.rect);
  } else {
    EXPECT_NE(error, "") << c.text;
    EXPECT_FALSE(options.beside.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, BesideTest,
    ::testing::Values(BesideCase{"243,119,572,481", true, {243, 119, 572, 481}},
                      BesideCase{"-1920,0,572,481", true, {-1920, 0, 572, 481}},
                      BesideCase{"243,119,572", false, {}},
                      BesideCase{"243,119,572,481,1", false, {}},
                      BesideCase{"243,119,0,481", false, {}},
                      BesideCase{"243;119;572;481", false, {}}, BesideCase{"a,b,c,d", false, {}},
                      BesideCase{"", false, {}}));

TEST(BesideTest, AbsentByDefault) {
  CommandLine options;
  EXPECT_EQ(ParseCommandLine({"--gui"}, options), "");
  EXPECT_FALSE(options.beside.has_value());
  EXPECT_NE(ParseCommandLine({"--beside"}, options), "");
}

}  // namespace
}  // namespace kavro::sim
