// kavro2k-ports check and scan against the simulator on its pseudo-terminal: what they say,
// their exit status, the time scan announced, and that the terminals heard nothing but the
// harmless asks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "library_sim_process.h"
#include "tests/support/ShellRun.h"

namespace {

using PortsRun = kavro::test::ShellRun;

// Runs kavro2k-ports with `args` (words without quotes) in this process's environment, with
// no lasting mappings of the user's.
PortsRun Ports(const std::string& args, const std::string& environment = "") {
  return kavro::test::RunShell("XDG_CONFIG_HOME=/nonexistent/kavro-ports-test " + environment +
                               " " KAVRO_PORTS_PATH " " + args);
}

// The simulator's lines that are not about the line itself or its start (a terminal made
// silent): what the terminals heard.
std::vector<std::string> Heard(SimProcess& sim) {
  std::vector<std::string> heard;
  for (const std::string& line : sim.Lines()) {
    if (line.starts_with("serving") || line.starts_with("closed") || line.ends_with(" silent on")) {
      continue;
    }
    heard.push_back(line);
  }
  return heard;
}

// Whether every line the terminals heard is a RESET (Kavro) or osdp_ID.
testing::AssertionResult OnlyHarmless(SimProcess& sim) {
  for (const std::string& line : Heard(sim)) {
    if (!std::regex_match(line, std::regex("T[0-9]+ (reset|osdp id)"))) {
      return testing::AssertionFailure() << "the simulator heard: " << line;
    }
  }
  return testing::AssertionSuccess();
}

constexpr int kPort = 41;

struct CheckCase {
  const char* name;
  std::string args;
  int code;
  std::string says;
  friend void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }
};

class CheckTest : public testing::TestWithParam<CheckCase> {};

// Terminals 1 and 5 at 19200 bit/s, 5 silent.
TEST_P(CheckTest, SaysWhatItFoundWithItsExitStatus) {
  SimProcess sim(kPort, {"--terminals", "1,5", "--silent", "5", "--speed", "19200"});
  ASSERT_TRUE(sim.started());
  const PortsRun run = Ports(GetParam().args);
  EXPECT_EQ(run.code, GetParam().code) << run.out;
  EXPECT_NE(run.out.find(GetParam().says), std::string::npos) << run.out;
  EXPECT_TRUE(OnlyHarmless(sim));
}

const std::string kCom = std::to_string(kPort);

INSTANTIATE_TEST_SUITE_P(
    PortsLine, CheckTest,
    testing::Values(
        CheckCase{"Answered", "check " + kCom + " --speed 19200", 0,
                  "  because      the runtime link in the port folder\n"},
        CheckCase{"AnsweredInMs", "check COM" + kCom + " --speed 19200", 0,
                  " ms (reply window 150.0 ms)\n"},
        CheckCase{"OpensAndSaysHowLong", "check " + kCom + " --speed 19200", 0,
                  "  open         at 19200 bit/s in "},
        CheckCase{"SilentTerminal", "check " + kCom + " --speed 19200 --address 5", 2,
                  "  terminal 5   did not answer (RESET, nothing taken; reply window 150.0 ms)"},
        CheckCase{"NoTerminalThere", "check " + kCom + " --speed 19200 --address 2", 2,
                  "did not answer"},
        // The terminals keep their speed: at another one they hear noise.
        CheckCase{"AnotherSpeed", "check " + kCom, 2, "  terminal 1   did not answer"},
        CheckCase{"NoSuchPort", "check 250", 1,
                  "ms: no such port: /dev/ttyS249 is not there (looked for a link COM250 in the "
                  "port folder, a lasting mapping of COM250, then /dev/ttyS249)"},
        CheckCase{"BadSpeed", "check " + kCom + " --speed 1234", 2, "--speed takes a speed"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// An OSDP reader's answer names it.
TEST(PortsLine, CheckNamesAnOsdpReader) {
  SimProcess sim(kPort, {"--osdp", "--terminals", "3"});
  ASSERT_TRUE(sim.started());
  const PortsRun run = Ports("check " + kCom + " --osdp --address 3");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("  protocol     OSDP (--osdp)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(": vendor 4B5652 model 1 version 1 serial 3 firmware 1.0.0\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Heard(sim), std::vector<std::string>{"T3 osdp id"});
}

// The announced bound, in seconds, from scan's first line.
int Announced(const std::string& out) {
  std::smatch match;
  return std::regex_search(out, match, std::regex("at most ([0-9]+) s\\.")) ? std::stoi(match[1])
                                                                            : -1;
}

// Every terminal on the line, at a speed other than 9600, within the time announced; the
// terminals heard one RESET each and nothing else.
TEST(PortsLine, ScanFindsEveryTerminalAtItsSpeedWithinTheTimeAnnounced) {
  SimProcess sim(kPort, {"--terminals", "2,17,34", "--speed", "38400"});
  ASSERT_TRUE(sim.started());
  const auto started = std::chrono::steady_clock::now();
  // A short reply window, so that every speed's silent addresses pass quickly.
  const PortsRun run = Ports("scan " + kCom + " --all-speeds", "KAVRO2K_REPLY_WINDOW_MS=20");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(run.code, 0) << run.out;
  const std::regex row("\n([0-9]+) +([0-9]+) +Kavro +[0-9.]+ ms");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), row);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str() + "@" + (*it)[2].str());
  }
  EXPECT_EQ(found, (std::vector<std::string>{"2@38400", "17@38400", "34@38400"})) << run.out;
  ASSERT_GT(Announced(run.out), 0) << run.out;
  EXPECT_LE(took, std::chrono::seconds(Announced(run.out)));
  EXPECT_EQ(Heard(sim), (std::vector<std::string>{"T2 reset", "T17 reset", "T34 reset"}));
}

// A line that another program holds is refused, naming it; nothing is sent on it.
TEST(PortsLine, ScanRefusesAPortAnotherProgramHolds) {
  SimProcess sim(kPort, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  std::smatch match;
  const std::string serving = sim.Lines().front();
  ASSERT_TRUE(std::regex_search(serving, match, std::regex("on (/dev/pts/[0-9]+)"))) << serving;
  const std::string device = match[1];
  const pid_t holder = fork();
  if (holder == 0) {
    execlp("sh", "sh", "-c", ("exec sleep 30 3<>" + device).c_str(), nullptr);
    _exit(127);
  }
  // Until the holder has the device open.
  PortsRun run;
  for (int i = 0; i < 100; ++i) {
    run = Ports("scan " + kCom);
    if (run.code == 1) break;
    usleep(20'000);
  }
  kill(holder, SIGTERM);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("held by another program: process " + std::to_string(holder) + " (sleep)"),
            std::string::npos)
      << run.out;
}

// Ctrl+C ends a scan after the ask under way, and it still says what it found.
TEST(PortsLine, ScanStopsCleanlyOnInterrupt) {
  SimProcess sim(kPort, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t scan = fork();
  if (scan == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    execl(KAVRO_PORTS_PATH, "kavro2k-ports", "scan", kCom.c_str(), "--all-speeds", nullptr);
    _exit(127);
  }
  close(output[1]);
  FILE* lines = fdopen(output[0], "r");
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  EXPECT_GT(Announced(line), 0) << line;
  usleep(500'000);  // an ask under way at 300 bit/s
  kill(scan, SIGINT);
  std::string rest;
  while (std::fgets(line, sizeof line, lines) != nullptr) rest += line;
  fclose(lines);
  int status = 0;
  waitpid(scan, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << rest;
  EXPECT_NE(rest.find("Stopped by Ctrl+C"), std::string::npos) << rest;
  EXPECT_TRUE(OnlyHarmless(sim));
}

}  // namespace
