// A trace written by KAVRO2K.DLL under Wine (KAVRO2K_TRACE in the client's environment, a
// Windows path), read on Linux by kavro2k-ports trace show: the same file, the same records.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "WineClientTest.h"
#include "library_sim_process.h"

namespace {

class WineTrace : public WineClientTest {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/kavro-wine-trace-XXXXXX";
    if (mkdtemp(name) != nullptr) folder_ = name;
    // Z: is the prefix's drive for the whole Unix file system.
    std::string windows = "Z:" + folder_ + "/session.pcapng";
    for (char& c : windows) c = c == '/' ? '\\' : c;
    setenv("KAVRO2K_TRACE", windows.c_str(), 1);
    WineClientTest::SetUpTestSuite();
    unsetenv("KAVRO2K_TRACE");
  }
  static void TearDownTestSuite() {
    WineClientTest::TearDownTestSuite();
    std::filesystem::remove_all(folder_);
  }
  static inline std::string folder_;
};

TEST_F(WineTrace, TheDllsTraceReadsOnLinux) {
  SimProcess sim(6, {});
  ASSERT_TRUE(sim.started() && MapComPort(6, sim.link()));
  ASSERT_EQ(Call("open 6 9600"), "1");
  EXPECT_EQ(Call("send 1 8"), "31");
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  EXPECT_EQ(Call("poll 1 207 22").substr(0, 2), "40");
  EXPECT_EQ(Call("close"), "1");

  const std::string command =
      std::string(KAVRO_PORTS_PATH) + " trace show " + folder_ + "/session.pcapng 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string shown;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    shown.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("COM6  --   event    opened \\\\.\\COM6"), std::string::npos) << shown;
  EXPECT_NE(shown.find("COM6  out  kavro2k  addr 1  short beep (8)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("COM6  in   kavro2k  addr 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("event    closed"), std::string::npos) << shown;
}

}  // namespace
