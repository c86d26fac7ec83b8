// Why a local port does not open, in words, as the library says it and kavro2k-ports check
// prints it with its exit status (1: the port did not open): a device another program holds
// (which one), one the user may not open (its group, and how to join it), the link of a
// simulator's line that has gone, a key file others may read.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "library_sim_process.h"
#include "tests/support/ShellRun.h"

namespace {

constexpr int kPort = 42;

using kavro::test::ShellRun;

// `command` run by the shell, its standard output and error.
ShellRun Shell(const std::string& command) {
  return kavro::test::RunShell(command);
}

std::string Check(const std::string& prefix = "") {
  return prefix +
         " env XDG_CONFIG_HOME=/nonexistent/kavro-reasons-test " KAVRO_PORTS_PATH " check " +
         std::to_string(kPort);
}

// The pseudo-terminal the simulator serves.
std::string Device(SimProcess& sim) {
  std::smatch match;
  const std::string serving = sim.Lines().front();
  return std::regex_search(serving, match, std::regex("on (/dev/pts/[0-9]+)")) ? match[1].str()
                                                                               : "";
}

TEST(PortsReasons, AHeldPortNamesItsHolder) {
  SimProcess sim(kPort, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  const std::string device = Device(sim);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A program that takes the device as the library does (flock), then runs as `sleep`.
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(127);
    (void)!write(ready[1], "x", 1);
    execlp("sleep", "sleep", "30", nullptr);
    _exit(127);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Until the holder runs as sleep.
  const std::string says =
      "held by another program: process " + std::to_string(holder) + " (sleep)";
  ShellRun run;
  for (int i = 0; i < 100 && run.out.find(says) == std::string::npos; ++i) {
    run = Shell(Check());
    usleep(20'000);
  }
  kill(holder, SIGTERM);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("  open         failed at 9600 bit/s after "), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(says), std::string::npos) << run.out;
}

// A device of the dialout group, opened by a user who is not in it: run as nobody.
TEST(PortsReasons, ADeviceOfAnotherGroupSaysWhichAndHowToJoinIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run check as another user";
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no dialout group here";
  SimProcess sim(kPort, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  const std::string device = Device(sim);
  ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(device.c_str(), 0660), 0);
  // nobody's own port folder, its link to the device.
  char name[] = "/tmp/kavro-reasons-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  ASSERT_EQ(symlink(device.c_str(), (folder + "/COM" + std::to_string(kPort)).c_str()), 0);
  ASSERT_EQ(lchown((folder + "/COM" + std::to_string(kPort)).c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  const ShellRun run = Shell(
      Check("setpriv --reuid=65534 --regid=65534 --clear-groups env KAVRO2K_PORTS=" + folder));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("not allowed to open " + folder + "/COM" + std::to_string(kPort) +
                         ": you are not in the group dialout (sudo adduser nobody dialout, then "
                         "log in again)"),
            std::string::npos)
      << run.out;
}

// A simulator's link whose line has gone (its pseudo-terminal closed and not yet taken by
// another program).
TEST(PortsReasons, TheLinkOfALineThatHasGoneIsSaidSo) {
  char name[] = "/tmp/kavro-reasons-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  const std::string link = folder + "/COM" + std::to_string(kPort);
  ASSERT_EQ(symlink("/dev/pts/99999", link.c_str()), 0);
  const ShellRun run = Shell(Check("KAVRO2K_PORTS=" + folder));
  std::filesystem::remove_all(folder);
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("no such port: " + link + " is not there (looked for the link " + link +
                         " (a simulator's line that has ended?))"),
            std::string::npos)
      << run.out;
}

// A key file that others may read is not taken, and the port stays closed, as the library
// keeps it.
TEST(PortsReasons, AKeyFileOthersMayReadIsSaidSo) {
  SimProcess sim(kPort, {"--osdp"});
  ASSERT_TRUE(sim.started());
  const std::string key = sim.folder() + "/reader.key";
  ASSERT_EQ(std::system(("echo 00112233445566778899AABBCCDDEEFF > " + key).c_str()), 0);
  ASSERT_EQ(chmod(key.c_str(), 0644), 0);
  const ShellRun run = Shell(Check("KAVRO2K_PROTOCOL=osdp KAVRO2K_OSDP_SCBK_FILE=" + key));
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("the key file (KAVRO2K_OSDP_SCBK_FILE) is not taken: " + key +
                         " may be "
                         "read by others"),
            std::string::npos)
      << run.out;
}

}  // namespace
