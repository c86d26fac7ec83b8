#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeSystem.h"
#include "ports/PortsCommand.h"
#include "tests/support/ProgramArguments.h"

namespace kavro::test {
namespace {

using ports::CommandSetting;

// Someone with no passwd entry, neither the owner of the fake devices nor in their group.
ports::Identity Operator() {
  return ports::Identity{4242424, {4242424}};
}

struct Outcome {
  int code;
  std::string out, err;
  std::vector<std::string> args{};  // as the command left them
};

class PortsCommandTest : public testing::Test {
 protected:
  PortsCommandTest() { system_.PlugAdapter("ttyUSB0", "A10K3XYZ", 2); }

  // Runs the command with `input` as its standard input, and `keyFile` as the environment's
  // KAVRO2K_OSDP_SCBK_FILE.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
              const std::string& keyFile = "") {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, "", "pipe failed"};
    EXPECT_EQ(write(pipeFds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(pipeFds[1]);
    const CommandSetting setting{ports::SystemTree(system_.root()),
                                 Operator(),
                                 system_.mappings(),
                                 system_.links(),
                                 pipeFds[0],
                                 keyFile};
    std::ostringstream out, err;
    const ProgramArguments arguments(args);
    const int code = ports::RunPortsCommand(arguments, setting, out, err);
    close(pipeFds[0]);
    Outcome outcome{code, out.str(), err.str()};
    for (std::size_t i = 0; i < args.size(); ++i) outcome.args.push_back(arguments[i]);
    return outcome;
  }

  FakeSystem system_;
};

TEST_F(PortsCommandTest, ListsThePortsPresentWithWhatTheSystemKnows) {
  const Outcome listed = Run({});
  EXPECT_EQ(listed.code, ports::kExitOk) << listed.err;
  EXPECT_EQ(listed.err, "");
  const std::string adapter =
      "/dev/ttyUSB0\n"
      "  COM port     none (kavro2k-ports map N " +
      FakeSystem::ById("A10K3XYZ") +
      ")\n"
      "  stable name  " +
      FakeSystem::ById("A10K3XYZ") +
      "\n"
      "  USB          0403:6001 FTDI FT232R USB UART, serial number A10K3XYZ\n"
      "  driver       ftdi_sio\n"
      "  access       yes\n";
  EXPECT_NE(listed.out.find(adapter), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("  USB          2341:0043 Arduino Uno\n  driver       cdc_acm\n"),
            std::string::npos)
      << listed.out;
  // The built-in port, its group's members only: the operator is told how to join.
  EXPECT_NE(listed.out.find("/dev/ttyS0\n  COM port     none (kavro2k-ports map N /dev/ttyS0)\n"
                            "  driver       serial\n  access       no: you are not in the group "),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("then log in again)"), std::string::npos);
  // In name order; no UART the kernel did not find, no virtual console.
  EXPECT_LT(listed.out.find("/dev/ttyACM0"), listed.out.find("/dev/ttyS0"));
  EXPECT_LT(listed.out.find("/dev/ttyS0"), listed.out.find("/dev/ttyUSB0"));
  EXPECT_EQ(listed.out.find("ttyS1"), std::string::npos);
  EXPECT_EQ(listed.out.find("tty0"), std::string::npos);
  EXPECT_NE(listed.out.find("No lasting mappings"), std::string::npos);
}

TEST_F(PortsCommandTest, MappingFollowsTheAdapterAcrossReplugging) {
  const Outcome mapped = Run({"map", "3", "ttyUSB0"});
  ASSERT_EQ(mapped.code, ports::kExitOk) << mapped.err;
  EXPECT_EQ(mapped.out, "COM3 -> " + FakeSystem::ById("A10K3XYZ") + " (now /dev/ttyUSB0)\n");
  EXPECT_NE(system_.Read(system_.mappings()).find("\nCOM3 " + FakeSystem::ById("A10K3XYZ") + "\n"),
            std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(system_.mappings().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((system_.config() + "/kavro2k").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NE(Run({}).out.find("/dev/ttyUSB0\n  COM port     COM3\n"), std::string::npos);

  // Unplugged: listed as gone, kept.
  system_.Unplug("ttyUSB0", "A10K3XYZ", 2);
  const Outcome gone = Run({});
  EXPECT_EQ(gone.code, ports::kExitMappingGone);
  EXPECT_NE(gone.out.find("COM3  " + FakeSystem::ById("A10K3XYZ") + "  gone: not present"),
            std::string::npos)
      << gone.out;
  EXPECT_EQ(gone.out.find("/dev/ttyUSB0"), std::string::npos);

  // Back in another socket, after another adapter took ttyUSB0: COM3 is still that adapter.
  system_.PlugAdapter("ttyUSB0", "B20OTHER", 5);
  system_.PlugAdapter("ttyUSB1", "A10K3XYZ", 4);
  const Outcome back = Run({});
  EXPECT_EQ(back.code, ports::kExitOk) << back.out;
  EXPECT_NE(back.out.find("COM3  " + FakeSystem::ById("A10K3XYZ") + "  -> /dev/ttyUSB1\n"),
            std::string::npos)
      << back.out;
  EXPECT_NE(back.out.find("/dev/ttyUSB1\n  COM port     COM3\n"), std::string::npos);
}

TEST_F(PortsCommandTest, MapKeepsAStableNameOrTheNodeAndWarnsOfWhatGetsInTheWay) {
  // A built-in port has no stable name and needs none; the operator may not open it yet.
  Outcome mapped = Run({"map", "COM1", "/dev/ttyS0"});
  EXPECT_EQ(mapped.code, ports::kExitOk) << mapped.err;
  EXPECT_NE(
      mapped.out.find("COM1 -> /dev/ttyS0\nnote: you may not open /dev/ttyS0 yet: you are not "
                      "in the group "),
      std::string::npos)
      << mapped.out;
  // By its by-path name as given; a runtime link for COM2 comes first.
  system_.Link(system_.links().substr(system_.root().size()) + "/COM2", "/dev/ttyACM0");
  mapped = Run({"map", "2", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"});
  EXPECT_EQ(mapped.code, ports::kExitOk) << mapped.err;
  EXPECT_NE(mapped.out.find("note: while the runtime link " + system_.links() + "/COM2 exists"),
            std::string::npos)
      << mapped.out;
  const Outcome listed = Run({});
  EXPECT_NE(listed.out.find("/dev/ttyACM0\n  COM port     COM2 (runtime link)\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(
      listed.out.find("/dev/ttyUSB0\n  COM port     COM2 (not while its runtime link exists)\n"),
      std::string::npos);
  EXPECT_NE(listed.out.find("  (the runtime link " + system_.links() + "/COM2 comes first)\n"),
            std::string::npos);
  // Remapped: the old device is named, and a second number on one device noted.
  mapped = Run({"map", "1", "ttyUSB0"});
  EXPECT_NE(mapped.out.find("; it was /dev/ttyS0\nnote: COM2 is mapped to the same device\n"),
            std::string::npos)
      << mapped.out;
}

TEST_F(PortsCommandTest, UnmapKeepsTheOtherLinesOfTheFile) {
  system_.Write(system_.mappings(),
                "# my adapters\nCOM3 /dev/ttyS0\nCOM4 /dev/ttyUSB0 osdp scbk=00112233\nCOM9\n",
                0600);
  chmod((system_.config() + "/kavro2k").c_str(), 0700);
  const Outcome unmapped = Run({"unmap", "3"});
  EXPECT_EQ(unmapped.code, ports::kExitOk) << unmapped.err;
  EXPECT_EQ(unmapped.out, "COM3 is no longer mapped (it was /dev/ttyS0).\n");
  EXPECT_NE(unmapped.err.find("line 4: expected COMn DEVICE (ignored)"), std::string::npos);
  EXPECT_EQ(system_.Read(system_.mappings()),
            "# my adapters\nCOM4 /dev/ttyUSB0 osdp scbk=00112233\nCOM9\n");
  const Outcome again = Run({"unmap", "3"});
  EXPECT_EQ(again.code, ports::kExitOk);
  EXPECT_EQ(again.out, "COM3 has no lasting mapping: nothing to change.\n");
}

// A save killed before its rename leaves its temporary file, which no one holds any more;
// the next save removes it.
TEST_F(PortsCommandTest, SaveRemovesTheTemporaryOfAKilledSave) {
  const std::string folder = system_.config() + "/kavro2k";
  system_.Write(system_.mappings(), "COM3 /dev/ttyS0\n", 0600);
  chmod(folder.c_str(), 0700);
  system_.Write(folder + "/.ports.tmp-4242-0", "COM3 /dev/tty", 0600);
  const Outcome unmapped = Run({"unmap", "3"});
  EXPECT_EQ(unmapped.code, ports::kExitOk) << unmapped.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  EXPECT_EQ(names, std::vector<std::string>{"ports"});
}

TEST_F(PortsCommandTest, MappingsOthersMayChangeAreIgnoredAndSaidSo) {
  system_.Write(system_.mappings(), "COM3 /dev/ttyS0\n", 0666);
  chmod((system_.config() + "/kavro2k").c_str(), 0700);
  const Outcome listed = Run({});
  EXPECT_EQ(listed.code, ports::kExitMappingsUnusable);
  EXPECT_NE(listed.err.find("ignoring the mappings: " + system_.mappings() +
                            " may be written by others. The library ignores them too."),
            std::string::npos)
      << listed.err;
  EXPECT_EQ(listed.out.find("COM3"), std::string::npos);
  EXPECT_NE(listed.out.find("/dev/ttyUSB0"), std::string::npos);  // the ports are still listed
  EXPECT_EQ(Run({"map", "4", "ttyUSB0"}).code, ports::kExitMappingsUnusable);
  EXPECT_EQ(system_.Read(system_.mappings()), "COM3 /dev/ttyS0\n");

  // The folder too.
  chmod(system_.mappings().c_str(), 0600);
  chmod((system_.config() + "/kavro2k").c_str(), 0777);
  EXPECT_NE(
      Run({}).err.find("its folder " + system_.config() + "/kavro2k may be written by others"),
      std::string::npos);
}

constexpr const char* kKey = "00112233445566778899aabbccddEEFF";

// An OSDP mapping keeps its protocol and key in the file; the listing names the protocol
// and says a key is set, never showing it; a later plain mapping drops both.
TEST_F(PortsCommandTest, OsdpMappingKeepsItsKeyButNeverShowsIt) {
  const std::string stable = FakeSystem::ById("A10K3XYZ");
  const Outcome plain = Run({"map", "--osdp", "3", "ttyUSB0"});
  ASSERT_EQ(plain.code, ports::kExitOk) << plain.err;
  EXPECT_EQ(plain.out, "COM3 -> " + stable + " (now /dev/ttyUSB0) (osdp)\n");
  EXPECT_NE(system_.Read(system_.mappings()).find("\nCOM3 " + stable + " osdp\n"),
            std::string::npos);

  const Outcome secure = Run({"map", "3", "ttyUSB0", "--osdp", "--scbk", kKey});
  ASSERT_EQ(secure.code, ports::kExitOk) << secure.err;
  EXPECT_EQ(secure.out,
            "COM3 -> " + stable + " (now /dev/ttyUSB0) (osdp, secure channel key set)\n");
  EXPECT_NE(system_.Read(system_.mappings()).find("\nCOM3 " + stable + " osdp scbk=" + kKey + "\n"),
            std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(system_.mappings().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const Outcome listed = Run({});
  EXPECT_NE(
      listed.out.find("COM3  " + stable + " (osdp, secure channel key set)  -> /dev/ttyUSB0\n"),
      std::string::npos)
      << listed.out;
  EXPECT_EQ(listed.out.find(kKey), std::string::npos);

  const Outcome replain = Run({"map", "3", "ttyUSB0"});
  ASSERT_EQ(replain.code, ports::kExitOk) << replain.err;
  EXPECT_NE(replain.out.find("note: the protocol osdp of the old mapping was dropped\n"),
            std::string::npos);
  EXPECT_NE(replain.out.find("note: the secure channel key of the old mapping was dropped\n"),
            std::string::npos);
  EXPECT_EQ(system_.Read(system_.mappings()).find("osdp"), std::string::npos);
}

struct BadCall {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string message;
  friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }
};

class BadCallTest : public PortsCommandTest, public testing::WithParamInterface<BadCall> {};

TEST_P(BadCallTest, FailsWithItsCodeAndSaysWhy) {
  system_.Link("/dev/serial/by-id/usb-Prolific_gone-if00-port0", "../../ttyUSB7");
  const Outcome outcome = Run(GetParam().args);
  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.find("00112233"), std::string::npos);  // a key is never repeated
  struct stat info {};
  EXPECT_NE(stat(system_.mappings().c_str(), &info), 0);  // nothing written
}

INSTANTIATE_TEST_SUITE_P(
    PortsCommand, BadCallTest,
    testing::Values(
        BadCall{"Zero",
                {"map", "0", "ttyUSB0"},
                ports::kExitUsage,
                "'0' is not a COM port: N is 1 to 255"},
        BadCall{
            "AboveRange", {"map", "256", "ttyUSB0"}, ports::kExitUsage, "'256' is not a COM port"},
        BadCall{"Negative", {"unmap", "-3"}, ports::kExitUsage, "'-3' is not a COM port"},
        BadCall{"NotANumber",
                {"map", "COMx", "ttyUSB0"},
                ports::kExitUsage,
                "'COMx' is not a COM port"},
        BadCall{"NoDevice", {"map", "3"}, ports::kExitUsage, "wrong number of arguments for map"},
        BadCall{"UnknownCommand", {"frob"}, ports::kExitUsage, "unknown command or option 'frob'"},
        BadCall{"Spaces", {"map", "3", "/dev/tty USB0"}, ports::kExitUsage, "without spaces"},
        BadCall{"MissingDevice",
                {"map", "3", "/dev/ttyUSB9"},
                ports::kExitNoSuchDevice,
                "/dev/ttyUSB9: no such device"},
        BadCall{"VanishedDevice",
                {"map", "3", "/dev/serial/by-id/usb-Prolific_gone-if00-port0"},
                ports::kExitNoSuchDevice,
                "names a device that is not present (unplugged?)"},
        BadCall{"NotASerialPort",
                {"map", "3", "notaport"},
                ports::kExitNoSuchDevice,
                "/dev/notaport is not a serial port"},
        BadCall{"KeyWithoutOsdp",
                {"map", "3", "ttyUSB0", "--scbk", kKey},
                ports::kExitUsage,
                "give --osdp with it"},
        BadCall{"ShortKey",
                {"map", "3", "ttyUSB0", "--osdp", "--scbk", "00112233"},
                ports::kExitUsage,
                "must be 32 hex digits (16 bytes)"},
        BadCall{"LongKey",
                {"map", "3", "ttyUSB0", "--osdp", std::string("--scbk=") + kKey + "00"},
                ports::kExitUsage,
                "must be 32 hex digits"},
        BadCall{"KeyNotHex",
                {"map", "3", "ttyUSB0", "--osdp", "--scbk", "0011223344556677889900aabbccddeg"},
                ports::kExitUsage,
                "must be 32 hex digits"},
        BadCall{"KeyMissing",
                {"map", "3", "ttyUSB0", "--osdp", "--scbk"},
                ports::kExitUsage,
                "--scbk needs the key"},
        BadCall{"UnknownOption",
                {"map", "3", "ttyUSB0", "--wiegand"},
                ports::kExitUsage,
                "unknown option '--wiegand' for map"},
        BadCall{"OsdpWithoutDevice",
                {"map", "3", "--osdp"},
                ports::kExitUsage,
                "wrong number of arguments for map"},
        BadCall{"UnknownScheme",
                {"map", "3", "telnet://box:4001"},
                ports::kExitUsage,
                "does not start with rfc2217:// or tcp://"},
        BadCall{"PortZero", {"map", "3", "tcp://box:0"}, ports::kExitUsage, "1 to 65535"},
        BadCall{"PortTooHigh", {"map", "3", "tcp://box:65536"}, ports::kExitUsage, "1 to 65535"},
        BadCall{"NoHost", {"map", "3", "rfc2217://:4001"}, ports::kExitUsage, "names no host"},
        BadCall{"NoPort", {"map", "3", "rfc2217://box"}, ports::kExitUsage, "names no port"},
        BadCall{"TextAfterPort",
                {"map", "3", "tcp://box:4001/line1"},
                ports::kExitUsage,
                "'/line1' follows the port"},
        BadCall{"BadHost", {"map", "3", "tcp://bo%x:4001"}, ports::kExitUsage, "not a host name"},
        BadCall{"UnclosedIpv6",
                {"map", "3", "tcp://[fd00::7:4001"},
                ports::kExitUsage,
                "no ']' after its IPv6 address"},
        BadCall{"NetworkMsHigh",
                {"map", "3", "tcp://box:4001", "--network-ms", "5001"},
                ports::kExitUsage,
                "--network-ms takes 0 to 5000"},
        BadCall{"NetworkMsNotANumber",
                {"map", "3", "tcp://box:4001", "--network-ms", "-1"},
                ports::kExitUsage,
                "--network-ms takes 0 to 5000"},
        BadCall{"NetworkMsMissing",
                {"map", "3", "tcp://box:4001", "--network-ms"},
                ports::kExitUsage,
                "--network-ms needs a value"},
        BadCall{"TlsWithoutCa",
                {"map", "3", "tcp://box:4001", "--tls"},
                ports::kExitUsage,
                "--tls and --ca FILE go together"},
        BadCall{"CaNotThere",
                {"map", "3", "tcp://box:4001", "--tls", "--ca", "/nonexistent/ca.pem"},
                ports::kExitUsage,
                "is not a readable PEM certificate file"},
        BadCall{"NetworkOptionOnDevice",
                {"map", "3", "ttyUSB0", "--network-ms", "40"},
                ports::kExitUsage,
                "are for a serial device server"}),
    [](const testing::TestParamInfo<BadCall>& info) { return info.param.name; });

TEST_F(PortsCommandTest, MapsSerialDeviceServersAndSaysWhichAreClearText) {
  const Outcome raw = Run({"map", "3", "tcp://[fd00::7]:4001", "--osdp", "--network-ms", "120"});
  ASSERT_EQ(raw.code, ports::kExitOk) << raw.err;
  EXPECT_NE(raw.out.find("note: clear text"), std::string::npos);

  const std::string ca = system_.root() + "/ca.pem";
  system_.Write(ca, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  const Outcome tls = Run({"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", ca});
  ASSERT_EQ(tls.code, ports::kExitOk) << tls.err;
  EXPECT_EQ(tls.out.find("clear text"), std::string::npos);

  const std::string text = system_.Read(system_.mappings());
  EXPECT_NE(text.find("\nCOM3 tcp://[fd00::7]:4001 network-ms=120 osdp\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nCOM4 rfc2217://doorbox.example:2217 tls-ca=COM4-ca.pem\n"),
            std::string::npos)
      << text;
  const std::string copy = system_.config() + "/kavro2k/COM4-ca.pem";
  struct stat info {};
  ASSERT_EQ(stat(copy.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(system_.Read(copy), system_.Read(ca));

  const Outcome listed = Run({});
  EXPECT_NE(listed.out.find("COM3  tcp://[fd00::7]:4001 (osdp)  (network, clear text"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("replies allowed 120 ms more"), std::string::npos);
  EXPECT_NE(listed.out.find("COM4  rfc2217://doorbox.example:2217  (network, TLS"),
            std::string::npos);
  EXPECT_NE(listed.out.find("replies allowed 40 ms more"), std::string::npos);
  EXPECT_EQ(listed.out.find("gone"), std::string::npos);

  ASSERT_EQ(Run({"unmap", "4"}).code, ports::kExitOk);
  EXPECT_NE(stat(copy.c_str(), &info), 0);
}

TEST_F(PortsCommandTest, HelpNamesTheCommandsAndExitCodes) {
  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.code, ports::kExitOk);
  for (const char* text : {"map N DEVICE [--osdp [--scbk - | --scbk-file FILE]]", "--scbk HEX",
                           "unmap N", "Exit codes:", "4  list: a mapping names"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
}

// Whether the key's hex, in any case, is in `text`.
bool HoldsKey(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text.find("00112233445566778899aabbccddeeff") != std::string::npos;
}

// Whether the key is anywhere in what the command printed.
bool ShowsKey(const Outcome& outcome) {
  return HoldsKey(outcome.out + outcome.err);
}

// Key options with ROOT/ standing for the fake system's root, and what standard input holds.
struct KeyCall {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  std::string message;  // KeyFormTest: whether it warns ("" or not); BadKeyTest: the error
  friend void PrintTo(const KeyCall& c, std::ostream* os) { *os << c.name; }
};

class KeyOptionTest : public PortsCommandTest, public testing::WithParamInterface<KeyCall> {
 protected:
  KeyOptionTest() {
    system_.Write("/keys/reader.key", std::string(kKey) + "\n", 0600);
    system_.Write("/keys/open.key", std::string(kKey) + "\n", 0644);
    system_.Write("/keys/group.key", std::string(kKey) + "\n", 0620);
    system_.Write("/keys/short.key", "0011\n", 0600);
    system_.Link("/keys/link.key", "reader.key");
    system_.Write("/shared/reader.key", std::string(kKey) + "\n", 0600);
    chmod((system_.root() + "/shared").c_str(), 0777);
  }
  Outcome MapWithKey() {
    std::vector<std::string> args = {"map", "3", "ttyUSB0", "--osdp"};
    for (const std::string& option : GetParam().options) {
      const std::size_t at = option.find("ROOT/");
      args.push_back(at == std::string::npos
                         ? option
                         : option.substr(0, at) + system_.root() + option.substr(at + 4));
    }
    return Run(args, GetParam().input);
  }
};

using KeyFormTest = KeyOptionTest;

// Every form of the key maps the port with it and none shows it; only the key on the
// command line warns, in one line that names the safe forms, and it is overwritten in the
// arguments (argv, which the process list shows).
TEST_P(KeyFormTest, MapsWithTheKeyAndNeverShowsIt) {
  const Outcome mapped = MapWithKey();
  ASSERT_EQ(mapped.code, ports::kExitOk) << mapped.err;
  EXPECT_NE(system_.Read(system_.mappings()).find(std::string(" osdp scbk=") + kKey + "\n"),
            std::string::npos);
  EXPECT_FALSE(ShowsKey(mapped)) << mapped.out << mapped.err;
  EXPECT_EQ(mapped.err, GetParam().message);
  for (const std::string& arg : mapped.args) EXPECT_FALSE(HoldsKey(arg)) << arg;
}

const std::string kWarning =
    "kavro2k-ports: warning: the key given with --scbk HEX was visible to every user in the "
    "process list; give it with --scbk - (standard input) or --scbk-file FILE instead\n";

INSTANTIATE_TEST_SUITE_P(
    PortsCommand, KeyFormTest,
    testing::Values(KeyCall{"OnTheCommandLine", {"--scbk", kKey}, "", kWarning},
                    KeyCall{
                        "JoinedOnTheCommandLine", {std::string("--scbk=") + kKey}, "", kWarning},
                    KeyCall{"StandardInput", {"--scbk", "-"}, std::string(kKey) + "\n", ""},
                    KeyCall{"StandardInputBlanksAndCrLf",
                            {"--scbk", "-"},
                            std::string(" ") + kKey + " \r\nmore\n",
                            ""},
                    KeyCall{"StandardInputWithoutNewline", {"--scbk", "-"}, kKey, ""},
                    KeyCall{"File", {"--scbk-file", "ROOT/keys/reader.key"}, "", ""},
                    KeyCall{"JoinedFile", {"--scbk-file=ROOT/keys/reader.key"}, "", ""}),
    [](const testing::TestParamInfo<KeyCall>& info) { return info.param.name; });

using BadKeyTest = KeyOptionTest;

// A key that cannot be had, or a file that others may read or change, maps nothing and
// says why, without showing the key.
TEST_P(BadKeyTest, MapsNothingAndSaysWhy) {
  const Outcome refused = MapWithKey();
  EXPECT_EQ(refused.code, ports::kExitUsage);
  EXPECT_NE(refused.err.find(GetParam().message), std::string::npos) << refused.err;
  EXPECT_FALSE(ShowsKey(refused)) << refused.err;
  struct stat info {};
  EXPECT_NE(stat(system_.mappings().c_str(), &info), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PortsCommand, BadKeyTest,
    testing::Values(
        KeyCall{"FileOthersMayRead",
                {"--scbk-file", "ROOT/keys/open.key"},
                "",
                "open.key may be read by others (a key file must be yours, in a folder of your "
                "own, and readable by you alone: chmod 600 "},
        KeyCall{"FileOthersMayWrite",
                {"--scbk-file", "ROOT/keys/group.key"},
                "",
                "group.key may be written by others"},
        KeyCall{"FileIsALink", {"--scbk-file", "ROOT/keys/link.key"}, "", "link.key is a link"},
        KeyCall{"FolderOthersMayWrite",
                {"--scbk-file", "ROOT/shared/reader.key"},
                "",
                "/shared may be written by others"},
        KeyCall{
            "FileMissing", {"--scbk-file", "ROOT/keys/none.key"}, "", "none.key does not exist"},
        KeyCall{"FileHoldsNoKey",
                {"--scbk-file", "ROOT/keys/short.key"},
                "",
                "the key must be 32 hex digits"},
        KeyCall{"NothingOnStandardInput", {"--scbk", "-"}, "", "no key on standard input"},
        KeyCall{"LongerOnStandardInput",
                {"--scbk", "-"},
                std::string(kKey) + "00\n",
                "the key must be 32 hex digits"},
        KeyCall{"KeyTwice",
                {"--scbk", "-", "--scbk-file", "ROOT/keys/reader.key"},
                std::string(kKey) + "\n",
                "give the key once"},
        KeyCall{"FileWithoutItsName", {"--scbk-file"}, "", "--scbk-file needs the key file"},
        KeyCall{"MistypedOption",
                {std::string("--skbc=") + kKey},
                "",
                "unknown option '--skbc=...' for map"},
        KeyCall{"KeyForAnOption", {kKey}, "", "wrong number of arguments for map"}),
    [](const testing::TestParamInfo<KeyCall>& info) { return info.param.name; });

// A key in a mappings file that others may read is not taken by the library; the listing
// says so, and the next change writes the file for its user alone again.
TEST_F(PortsCommandTest, ListingSaysWhenOthersMayReadTheMappingsKey) {
  const std::string stable = FakeSystem::ById("A10K3XYZ");
  system_.Write(system_.mappings(), "COM3 " + stable + " osdp scbk=" + kKey + "\n", 0644);
  chmod((system_.config() + "/kavro2k").c_str(), 0700);
  const Outcome listed = Run({});
  EXPECT_NE(listed.out.find("COM3  " + stable +
                            " (osdp, secure channel key set, but others may "
                            "read " +
                            system_.mappings() +
                            ": the library takes no key from it, and keeps the port closed "
                            "(chmod 600 "),
            std::string::npos)
      << listed.out;
  EXPECT_FALSE(ShowsKey(listed));

  ASSERT_EQ(Run({"map", "4", "ttyUSB0"}).code, ports::kExitOk);
  struct stat info {};
  ASSERT_EQ(stat(system_.mappings().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Run({}).out.find("others may read"), std::string::npos);
}

// The library refuses a key file that others may read; the listing says so, never the key.
TEST_F(PortsCommandTest, ListingSaysWhyTheEnvironmentsKeyFileIsRefused) {
  const std::string open = system_.root() + "/keys/open.key";
  system_.Write(open, std::string(kKey) + "\n", 0644);
  const Outcome refused = Run({}, "", open);
  EXPECT_NE(refused.err.find("kavro2k-ports: KAVRO2K_OSDP_SCBK_FILE: the key file is refused, "
                             "and not used: " +
                             open + " may be read by others"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("the library keeps every OSDP port closed"), std::string::npos);
  EXPECT_FALSE(ShowsKey(refused));

  chmod(open.c_str(), 0600);
  const Outcome taken = Run({}, "", open);
  EXPECT_EQ(taken.err.find("KAVRO2K_OSDP_SCBK_FILE"), std::string::npos) << taken.err;
}

// Typed on a terminal, the key is not echoed back to it.
TEST_F(PortsCommandTest, KeyTypedOnATerminalIsNotEchoed) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const CommandSetting setting{ports::SystemTree(system_.root()),
                               Operator(),
                               system_.mappings(),
                               system_.links(),
                               slave,
                               ""};
  std::ostringstream out, err;
  int code = -1;
  std::thread command([&] {
    const ProgramArguments args({"map", "3", "ttyUSB0", "--osdp", "--scbk", "-"});
    code = ports::RunPortsCommand(args, setting, out, err);
  });
  // Typed once the terminal has stopped echoing, as a person would after the prompt.
  termios mode{};
  for (int i = 0; i < 500 && tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string typed = std::string(kKey) + "\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  command.join();
  EXPECT_EQ(code, ports::kExitOk) << err.str();
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  EXPECT_NE(mode.c_lflag & ECHO, 0u);  // echo is back on afterwards

  std::string echoed(256, '\0');
  fcntl(master, F_SETFL, O_NONBLOCK);
  const ssize_t n = read(master, echoed.data(), echoed.size());
  echoed.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_FALSE(ShowsKey({0, echoed, ""})) << echoed;
  close(master);
  close(slave);
}

// A CA that others may change could stand in for the server: refused, saying why, as the
// library refuses its copy.
TEST_F(PortsCommandTest, ACaThatOthersMayChangeIsNotMapped) {
  const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  const std::string open = system_.root() + "/open";
  mkdir(open.c_str(), 0700);
  const std::string shared = system_.root() + "/shared";
  mkdir(shared.c_str(), 0700);
  chmod(shared.c_str(), 0777);
  system_.Write(open + "/writable.pem", pem, 0666);
  system_.Write(shared + "/ca.pem", pem, 0644);
  system_.Write(open + "/ca.pem", pem, 0644);
  symlink((open + "/ca.pem").c_str(), (open + "/link.pem").c_str());
  const struct {
    std::string path, why;
  } cases[] = {{open + "/writable.pem", "may be written by others"},
               {shared + "/ca.pem", "its folder " + shared + " may be written by others"},
               {open + "/link.pem", "is a link"}};
  for (const auto& c : cases) {
    const Outcome refused =
        Run({"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", c.path});
    EXPECT_EQ(refused.code, ports::kExitUsage) << c.path;
    EXPECT_NE(refused.err.find(c.why), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("would refuse its copy"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(system_.Read(system_.mappings()).find("COM4"), std::string::npos);
  EXPECT_EQ(
      Run({"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", open + "/ca.pem"})
          .code,
      ports::kExitOk);
}

}  // namespace
}  // namespace kavro::test
