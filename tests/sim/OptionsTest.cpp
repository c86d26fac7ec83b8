// kavro-sim's command line: the console's window and its frame for --beside.
#include <gtest/gtest.h>

#include "Options.h"

namespace kavro::sim {
namespace {

struct BesideCase {
  const char* text;
  bool valid;
  BesideWindow window;
};

class BesideTest : public ::testing::TestWithParam<BesideCase> {};

TEST_P(BesideTest, ParsesTheConsoleWindow) {
  const BesideCase& c = GetParam();
  CommandLine options;
  const std::string error = ParseCommandLine({"--gui", "--beside", c.text}, options);
  if (c.valid) {
    EXPECT_EQ(error, "");
    ASSERT_TRUE(options.beside.has_value());
    EXPECT_EQ(*options.beside, c.window);
  } else {
    EXPECT_NE(error, "") << c.text;
    EXPECT_FALSE(options.beside.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, BesideTest,
    ::testing::Values(
        BesideCase{"243,119,572,481", true, {{243, 119, 572, 481}, {}}},
        BesideCase{"-1920,0,572,481", true, {{-1920, 0, 572, 481}, {}}},
        // With the frame's widths: left, right, top, bottom.
        BesideCase{"248,148,572,481,5,5,29,5", true, {{248, 148, 572, 481}, {{5, 5, 29, 5}}}},
        BesideCase{"243,119,572,481,0,0,0,0", true, {{243, 119, 572, 481}, {{0, 0, 0, 0}}}},
        BesideCase{"243,119,572,481,5,5,-29,5", false, {}},
        BesideCase{"243,119,572,481,5,5,29", false, {}},
        BesideCase{"243,119,572,481,5,5,29,5,1", false, {}}, BesideCase{"243,119,572", false, {}},
        BesideCase{"243,119,572,481,1", false, {}}, BesideCase{"243,119,572,481,", false, {}},
        BesideCase{"243,119,0,481", false, {}}, BesideCase{"243;119;572;481", false, {}},
        BesideCase{"a,b,c,d", false, {}}, BesideCase{"", false, {}}));

TEST(BesideTest, AbsentByDefault) {
  CommandLine options;
  EXPECT_EQ(ParseCommandLine({"--gui"}, options), "");
  EXPECT_FALSE(options.beside.has_value());
  EXPECT_NE(ParseCommandLine({"--beside"}, options), "");
}

}  // namespace
}  // namespace kavro::sim
