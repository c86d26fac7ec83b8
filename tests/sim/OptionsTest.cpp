// kavro-sim's command line: the console's window and its frame for --beside, the readers'
// key, and a serial device served in place of a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "Options.h"
#include "tests/support/ProgramArguments.h"

namespace kavro::sim {
namespace {

std::string Parse(std::vector<std::string> args, CommandLine& out) {
  const ProgramArguments arguments(std::move(args));
  return ParseCommandLine(arguments, out);
}

struct BesideCase {
  const char* text;
  bool valid;
  BesideWindow window;
};

class BesideTest : public ::testing::TestWithParam<BesideCase> {};

TEST_P(BesideTest, ParsesTheConsoleWindow) {
  const BesideCase& c = GetParam();
  CommandLine options;
  const std::string error = Parse({"--gui", "--beside", c.text}, options);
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
  EXPECT_EQ(Parse({"--gui"}, options), "");
  EXPECT_FALSE(options.beside.has_value());
  EXPECT_NE(Parse({"--beside"}, options), "");
}

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

struct KeyOptionCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // "" when the command line is good
  friend void PrintTo(const KeyOptionCase& c, std::ostream* os) { *os << c.name; }
};

class KeyOptionTest : public ::testing::TestWithParam<KeyOptionCase> {};

// What is wrong with a key option is said without the key.
TEST_P(KeyOptionTest, ParsesOrSaysWhyWithoutTheKey) {
  CommandLine options;
  const std::string error = Parse(GetParam().args, options);
  EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  EXPECT_EQ(error.empty(), GetParam().error.empty()) << error;
  EXPECT_EQ(error.find("00112233"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Options, KeyOptionTest,
    ::testing::Values(
        KeyOptionCase{"FromStandardInput", {"--osdp", "--scbk", "-"}, ""},
        KeyOptionCase{"FromAFile", {"--osdp", "--scbk-file", "/run/reader.key"}, ""},
        KeyOptionCase{"OnTheCommandLine", {"--osdp", "--scbk", kKey}, ""},
        KeyOptionCase{"WithoutOsdp", {"--scbk", "-"}, "go with --osdp"},
        KeyOptionCase{"ShortKey", {"--osdp", "--scbk", "0011223344"}, "--scbk takes 32 hex digits"},
        KeyOptionCase{"FileWithoutItsName", {"--osdp", "--scbk-file"}, "needs the key file"},
        KeyOptionCase{"Twice", {"--osdp", "--scbk", "-", "--scbk", kKey}, "give the key once"},
        KeyOptionCase{"KeyWithoutItsOption", {"--osdp", kKey}, "unknown option '...'"},
        KeyOptionCase{"MistypedOption",
                      {"--osdp", std::string("--sbck=") + kKey},
                      "unknown option '--sbck=...'"}),
    [](const ::testing::TestParamInfo<KeyOptionCase>& info) { return info.param.name; });

// The key is the first line of standard input; the lines after it are left for the
// simulator's input, not swallowed with the key.
TEST(KeyFromStandardInput, LeavesTheFollowingLinesForTheInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string input = std::string(kKey) + "\ncard 1 reader1 5\n";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);
  CommandLine options;
  ASSERT_EQ(Parse({"--osdp", "--scbk", "-"}, options), "");
  EXPECT_EQ(options.simulator.osdpReader.scbk, nullptr);
  EXPECT_EQ(TakeKey(options, fds[0]), "");
  ASSERT_NE(options.simulator.osdpReader.scbk, nullptr);
  EXPECT_EQ(options.simulator.osdpReader.scbk->bytes()[0], 0x00);
  EXPECT_EQ(options.simulator.osdpReader.scbk->bytes()[15], 0xFF);
  std::string rest(64, '\0');
  const ssize_t n = read(fds[0], rest.data(), rest.size());
  rest.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(rest, "card 1 reader1 5\n");
  close(fds[0]);
}

// A key given on the command line is overwritten where the process list reads it (argv),
// whether it is taken or refused.
TEST(KeyOnTheCommandLine, IsOverwrittenInTheArguments) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {{{"--osdp", "--scbk", kKey}, ""},
               {{"--osdp", std::string("--scbk=") + kKey}, ""},
               {{"--osdp", "--scbk", "-", "--scbk", kKey}, "give the key once"}};
  for (const auto& c : cases) {
    const ProgramArguments args(c.args);
    CommandLine options;
    const std::string error = ParseCommandLine(args, options);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(options.simulator.osdpReader.scbk != nullptr, c.error.empty()) << error;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      EXPECT_EQ(args[i].find("00112233"), std::string::npos) << args[i];
    }
  }
}

struct DeviceCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // part of the message, "" when the command line is good
  std::string device;
  std::uint32_t speed = 9600;
  std::optional<std::uint32_t> held = std::nullopt;  // the speed its own pseudo-terminal keeps
  friend void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceTest, ParsesOrSaysWhy) {
  const DeviceCase& c = GetParam();
  CommandLine options;
  const std::string error = Parse(c.args, options);
  EXPECT_NE(error.find(c.error), std::string::npos) << error;
  EXPECT_EQ(error.empty(), c.error.empty()) << error;
  if (error.empty()) {
    EXPECT_EQ(options.simulator.device, c.device);
    EXPECT_EQ(options.simulator.deviceSpeed, c.speed);
    EXPECT_EQ(options.simulator.heldSpeed, c.held);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, DeviceTest,
    ::testing::Values(
        DeviceCase{"PseudoTerminalByDefault", {}, "", ""},
        DeviceCase{"AtNineThousandSixHundred", {"--device", "/dev/ttyGS0"}, "", "/dev/ttyGS0"},
        DeviceCase{"AtItsSpeed",
                   {"--device", "/dev/ttyUSB1", "--speed", "115200"},
                   "",
                   "/dev/ttyUSB1",
                   115200},
        DeviceCase{
            "SpeedFirst", {"--speed", "1200", "--device", "/dev/ttyS1"}, "", "/dev/ttyS1", 1200},
        DeviceCase{"WithoutItsPath", {"--device"}, "--device takes", ""},
        DeviceCase{"EmptyPath", {"--device", ""}, "--device takes", ""},
        // Speeds without a termios constant, and words.
        DeviceCase{
            "CustomSpeed", {"--device", "/dev/ttyS1", "--speed", "14400"}, "--speed takes", ""},
        DeviceCase{"ZeroSpeed", {"--device", "/dev/ttyS1", "--speed", "0"}, "--speed takes", ""},
        DeviceCase{"TooFast", {"--device", "/dev/ttyS1", "--speed", "460800"}, "--speed takes", ""},
        DeviceCase{"SpeedWord", {"--device", "/dev/ttyS1", "--speed", "fast"}, "--speed takes", ""},
        // Its own pseudo-terminal keeps the speed given, and no other.
        DeviceCase{"SpeedAlone", {"--speed", "19200"}, "", "", 19200, 19200},
        DeviceCase{"SpeedAloneWord", {"--speed", "fast"}, "--speed takes", ""},
        // The device's link would lead the library to the simulator's own end.
        DeviceCase{
            "WithAPort", {"--device", "/dev/ttyS1", "--port", "4"}, "--device publishes none", ""},
        DeviceCase{
            "WithReplace", {"--replace", "--device", "/dev/ttyS1"}, "--device publishes none", ""}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kavro::sim
