// kavro2k-ports.exe under Wine, in the build's prefix: the COM ports the prefix has, a
// mapping to a real ser2net (on the loopback, kavro-sim on its serial side) that the DLL
// then opens its COM number through, and check and scan against the simulator through the
// prefix's COM port.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Ser2net.h"
#include "WineClientTest.h"
#include "library_sim_process.h"

namespace {

namespace fs = std::filesystem;

struct PortsRun {
  int code = -1;
  std::string out;  // standard output and error, lines ending in \n
};

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// kavro2k-ports.exe with `args`, to its end.
PortsRun Ports(const std::vector<std::string>& args) {
  std::string command = ShellQuoted(KAVRO_RUN_WINE) + " " + ShellQuoted(KAVRO_WINE_PREFIX) + " " +
                        ShellQuoted(KAVRO_WINE_PORTS);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  PortsRun run;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    run.out.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  // The console's line ends, as a Linux program's.
  std::erase(run.out, '\r');
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The prefix's COMn is `target` for Wine itself (HKLM\Software\Wine\Ports), as a machine's
// serial port is: Wine lists it in the registry's map of serial devices at its next start.
void RegisterWinePort(int number, const std::string& target) {
  WaitForWineToEnd();
  std::ofstream(fs::path(KAVRO_WINE_PREFIX) / "system.reg", std::ios::app)
      << "\n[Software\\\\Wine\\\\Ports] 0\n\"COM" << number << "\"=\"" << target << "\"\n";
}

void ForgetWinePort(int number) {
  Ports({});  // Wine up again, so that reg runs in the same server
  const std::string command = ShellQuoted(KAVRO_RUN_WINE) + " " + ShellQuoted(KAVRO_WINE_PREFIX) +
                              " reg delete 'HKLM\\Software\\Wine\\Ports' /v COM" +
                              std::to_string(number) + " /f >/dev/null 2>&1";
  [[maybe_unused]] const int ignored = std::system(command.c_str());
  WaitForWineToEnd();
  std::error_code error;
  fs::remove(fs::path(KAVRO_WINE_PREFIX) / "dosdevices" / ("com" + std::to_string(number)), error);
}

constexpr int kListedPort = 46, kMappedPort = 47, kSimPort = 48, kCheckedPort = 49;

TEST(WinePorts, ListShowsThePrefixsComPorts) {
  SimProcess sim(kSimPort, {});
  ASSERT_TRUE(sim.started());
  RegisterWinePort(kListedPort, sim.link());
  const PortsRun run = Ports({"list"});
  ForgetWinePort(kListedPort);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out.rfind("Serial ports:\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\nCOM" + std::to_string(kListedPort) + "\n"), std::string::npos)
      << run.out;
}

TEST(WinePorts, MapsOnlyASerialDeviceServer) {
  const PortsRun run = Ports({"map", "3", "/dev/ttyS2"});
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find("on Windows COMn is the machine's own port"), std::string::npos)
      << run.out;
}

// A mappings file that others may change is ignored, and the tool says why and what to do.
TEST(WinePorts, SaysWhyItIgnoresMappingsOthersMayChange) {
  ASSERT_EQ(Ports({"map", "3", "tcp://127.0.0.1:4001"}).code, 0);
  const fs::path file = fs::path(MappingsFolder()) / "ports";
  fs::permissions(file, fs::perms::others_write, fs::perm_options::add);
  const PortsRun run = Ports({"list"});
  fs::permissions(file, fs::perms::others_write, fs::perm_options::remove);
  Ports({"unmap", "3"});
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("\\kavro2k\\ports may be written by Everyone. The library ignores them "
                         "too."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("(icacls \""), std::string::npos) << run.out;
}

class WinePortsWithClient : public WineClientTest {
 protected:
  void TearDown() override {
    WineClientTest::TearDown();
    Ports({"unmap", std::to_string(kMappedPort)});
  }
};

// What the tool writes the DLL takes: its file made for the user alone is trusted.
TEST_F(WinePortsWithClient, AMappingToSer2netIsWhatTheDllOpens) {
  SimProcess sim(kSimPort, {"--pace"});
  ASSERT_TRUE(sim.started());
  char name[] = "/tmp/kavro-wine-ports-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  Ser2netOptions options;
  options.accepter = Accepter::Rfc2217;
  options.device = sim.link();
  Ser2net server(name, options);
  ASSERT_TRUE(server.started()) << server.log();
  const PortsRun map = Ports({"map", "COM" + std::to_string(kMappedPort),
                              "rfc2217://127.0.0.1:" + std::to_string(server.port())});
  ASSERT_EQ(map.code, 0) << map.out;
  const PortsRun list = Ports({"list"});
  EXPECT_NE(list.out.find("COM" + std::to_string(kMappedPort) + "  rfc2217://127.0.0.1:"),
            std::string::npos)
      << list.out;

  ASSERT_EQ(Call("open " + std::to_string(kMappedPort) + " 9600"), "1");
  EXPECT_EQ(Call("send 1 8"), "31");
  EXPECT_EQ(sim.Count("T1 beep"), 1u);
  server.Stop();
  std::error_code ignored;
  fs::remove_all(name, ignored);
}

TEST_F(WinePortsWithClient, CheckAndScanAskTheSimulatorThroughThePrefixsComPort) {
  SimProcess sim(kSimPort, {"--terminals", "1,7"});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(MapComPort(kCheckedPort, sim.link()));
  const std::string com = std::to_string(kCheckedPort);
  const PortsRun check = Ports({"check", com});
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_NE(check.out.find("\\\\.\\COM" + com), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("  terminal 1   answered"), std::string::npos) << check.out;
  const PortsRun silent = Ports({"check", com, "--address", "2"});
  EXPECT_EQ(silent.code, 2) << silent.out;

  const PortsRun scan = Ports({"scan", com});
  EXPECT_EQ(scan.code, 0) << scan.out;
  EXPECT_NE(scan.out.find("\n1 "), std::string::npos) << scan.out;
  EXPECT_NE(scan.out.find("\n7 "), std::string::npos) << scan.out;
  EXPECT_EQ(scan.out.find("\n2 "), std::string::npos) << scan.out;
}

}  // namespace
