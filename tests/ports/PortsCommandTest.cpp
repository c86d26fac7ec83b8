/*
 * Runs the ports command inside the test process against a made-up system tree, then checks its
 * exit code, its two output texts and the mappings file it leaves. The fixture's Run feeds
 * standard input through a pipe and hands the command paths taken from that tree; Expect adds the
 * checks of a Step. The fake system lasts for one test, so the order of calls matters: a later
 * call sees what an earlier one saved. The tables of bad calls and of ways to give a key use
 * fixtures derived from the same one. One test bypasses Run, because it needs a terminal as
 * standard input.
 */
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
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeSystem.h"
#include "common/portnames/CaFile.h"
#include "ports/PortsCommand.h"
#include "tests/support/ProgramArguments.h"

namespace kavro::test {
namespace {

using ports::CommandSetting;

// Someone with no passwd entry, neither the owner of the fake devices nor in their group.
ports::Identity Operator() {
  // A fixed user and group, so the access lines do not depend on who runs the tests.
  return ports::Identity{4242424, {4242424}};
}

// An aggregate whose last member has a default, so three values in braces are enough, as in Run's
// pipe failure and in the terminal test.
struct Outcome {
  int code;
  std::string out, err;
  std::vector<std::string> args{};  // as the command left them
};

// Whether `text` holds every one of `parts` (and none of `absent`); a failure names the part
// and shows the text.
testing::AssertionResult Holds(const std::string& text, const std::vector<std::string>& parts,
                               const std::vector<std::string>& absent = {}) {
  // A plain substring search, in no particular order. A part that begins with "\n" must start a
  // line and cannot match the first line of the text; one that ends with "\n" must also end its
  // line, so "\nCOM3 X\n" does not match "COM3 X osdp".
  for (const std::string& part : parts) {
    if (text.find(part) == std::string::npos) {
      return testing::AssertionFailure() << "no \"" << part << "\" in:\n" << text;
    }
  }
  // An empty string is found in any text: in `parts` it checks nothing, in `absent` it always
  // fails.
  for (const std::string& part : absent) {
    if (text.find(part) != std::string::npos) {
      return testing::AssertionFailure() << "\"" << part << "\" in:\n" << text;
    }
  }
  return testing::AssertionSuccess();
}

// One run of the command in a scenario: its arguments, the exit code it must give, and
// what its standard output must and must not hold.
struct Step {
  // Empty arguments, written {} in a scenario, run the listing.
  std::vector<std::string> args;
  int code;
  std::vector<std::string> out = {};
  std::vector<std::string> absent = {};
};

// GoogleTest builds a new fixture for each test, so mappings and plugged adapters do not carry
// over from one test to the next.
class PortsCommandTest : public testing::Test {
 protected:
  // The 2 is the USB socket, the one in the by-path name "...usb-0:2:1.0-port0" that a later test
  // maps. Derived fixtures start with this adapter too.
  PortsCommandTest() { system_.PlugAdapter("ttyUSB0", "A10K3XYZ", 2); }

  // Runs the command with `input` as its standard input, and `keyFile` as the environment's
  // KAVRO2K_OSDP_SCBK_FILE.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "",
              const std::string& keyFile = "") {
    int pipeFds[2];
    // Comes back as an outcome rather than a failed assertion; Expect then prints the text in
    // `err` with the code that did not match.
    if (pipe(pipeFds) != 0) return {-1, "", "pipe failed"};
    // Written in full before the command runs, by the same thread that will read it. The input
    // must therefore fit in the pipe's buffer, or this write would wait for a reader that never
    // comes.
    EXPECT_EQ(write(pipeFds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    // With the writing end closed, the command meets the end of the input after the last byte.
    // Were it open, a read for a key without a newline, or for no key at all, would never return.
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
    // Copied from `arguments` after the run, not from `args`: the command may overwrite its
    // arguments, and the key tests check that it did. The count is that of the arguments given.
    for (std::size_t i = 0; i < args.size(); ++i) outcome.args.push_back(arguments[i]);
    return outcome;
  }

  // Runs `step` and checks what it must give.
  Outcome Expect(const Step& step) {
    // Standard input is empty here; a scenario that needs input calls Run itself.
    const Outcome outcome = Run(step.args);
    // These checks do not stop the test, so the later steps of a scenario run even when one fails.
    // Standard error is not checked here, only shown on a wrong code; a test that cares reads it
    // from the returned outcome.
    EXPECT_EQ(outcome.code, step.code) << outcome.out << outcome.err;
    EXPECT_TRUE(Holds(outcome.out, step.out, step.absent));
    return outcome;
  }

  // The file's mode bits (none when it is not there).
  static unsigned Mode(const std::string& path) {
    struct stat info {};
    // The mask leaves the nine permission bits, dropping the file type. A missing file gives 0,
    // which no test expects, so a comparison with 0600 fails for it as it should.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
  }
  static bool Exists(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link whose target is missing counts as not there.
    return stat(path.c_str(), &info) == 0;
  }

  // The mappings file, named "ports", lies directly in this folder, and so do the copies of CA
  // files.
  std::string MappingsFolder() const { return system_.config() + "/kavro2k"; }
  // The mappings file as the user left it, with its folder private to them.
  void WriteMappings(const std::string& text, unsigned mode = 0600) {
    system_.Write(system_.mappings(), text, mode);
    // Set explicitly, because the command ignores the mappings when others may write to their
    // folder, and a test that gives a file mode means to test that mode alone.
    chmod(MappingsFolder().c_str(), 0700);
  }

  // Shared by all the calls in a test; what the command saves stays here for the next call.
  FakeSystem system_;
};

// The lasting by-id name made from the adapter's serial number. Expected texts use it where the
// mapping must not depend on the node, which can change.
const std::string kStable = FakeSystem::ById("A10K3XYZ");

// Only ttyUSB0 is plugged in by the fixture; ttyACM0 and ttyS0 come with the fake system. The
// access line of ttyS0 is checked in two pieces, leaving out the group's name between them.
TEST_F(PortsCommandTest, ListsThePortsPresentWithWhatTheSystemKnows) {
  const Outcome listed =
      Expect({{},
              ports::kExitOk,
              {"/dev/ttyUSB0\n"
               "  COM port     none (kavro2k-ports map N " +
                   kStable +
                   ")\n"
                   "  stable name  " +
                   kStable +
                   "\n"
                   "  USB          0403:6001 FTDI FT232R USB UART, serial number A10K3XYZ\n"
                   "  driver       ftdi_sio\n"
                   "  access       yes\n",
               "  USB          2341:0043 Arduino Uno\n  driver       cdc_acm\n",
               // The built-in port, its group's members only: the operator is told how to join.
               "/dev/ttyS0\n  COM port     none (kavro2k-ports map N /dev/ttyS0)\n"
               "  driver       serial\n  access       no: you are not in the group ",
               "then log in again)", "No lasting mappings"},
              // No UART the kernel did not find, no virtual console.
              {"ttyS1", "tty0"}});
  EXPECT_EQ(listed.err, "");
  // In name order.
  EXPECT_LT(listed.out.find("/dev/ttyACM0"), listed.out.find("/dev/ttyS0"));
  // Expect has already found the ttyS0 and ttyUSB0 headings, so neither right-hand find can give
  // npos, which is the largest value and would make the comparison pass.
  EXPECT_LT(listed.out.find("/dev/ttyS0"), listed.out.find("/dev/ttyUSB0"));
}

// The adapter is named by its node but saved by its stable name, and the rest of the test depends
// on that. A mapping saved as /dev/ttyUSB0 would lead to the other adapter, B20OTHER, once that
// one takes the node.
TEST_F(PortsCommandTest, MappingFollowsTheAdapterAcrossReplugging) {
  const Outcome mapped = Expect({{"map", "3", "ttyUSB0"}, ports::kExitOk});
  EXPECT_EQ(mapped.out, "COM3 -> " + kStable + " (now /dev/ttyUSB0)\n");
  EXPECT_TRUE(Holds(system_.Read(system_.mappings()), {"\nCOM3 " + kStable + "\n"}));
  // Checked after a save that had to make the file itself, so these are the modes the command
  // chooses: file and folder for their user alone.
  EXPECT_EQ(Mode(system_.mappings()), 0600u);
  EXPECT_EQ(Mode(MappingsFolder()), 0700u);
  Expect({{}, ports::kExitOk, {"/dev/ttyUSB0\n  COM port     COM3\n"}});

  // Unplugged: listed as gone, kept.
  system_.Unplug("ttyUSB0", "A10K3XYZ", 2);
  // The line stays in the file and the listing still prints it, but the exit code changes so that
  // a script can tell. The old node must not appear, as nothing stands behind it now.
  Expect({{},
          ports::kExitMappingGone,
          {"COM3  " + kStable + "  gone: not present"},
          {"/dev/ttyUSB0"}});

  // Back in another socket, after another adapter took ttyUSB0: COM3 is still that adapter.
  system_.PlugAdapter("ttyUSB0", "B20OTHER", 5);
  system_.PlugAdapter("ttyUSB1", "A10K3XYZ", 4);
  Expect({{},
          ports::kExitOk,
          {"COM3  " + kStable + "  -> /dev/ttyUSB1\n", "/dev/ttyUSB1\n  COM port     COM3\n"}});
}

// Builds up one mappings file step by step. By the last step COM1 and COM2 lead to ttyUSB0 under
// two different names, by-id and by-path, so the note about a shared device has to come from what
// the names resolve to, not from comparing their text.
TEST_F(PortsCommandTest, MapKeepsAStableNameOrTheNodeAndWarnsOfWhatGetsInTheWay) {
  // A built-in port has no stable name and needs none; the operator may not open it yet.
  Expect(
      {{"map", "COM1", "/dev/ttyS0"},
       ports::kExitOk,
       {"COM1 -> /dev/ttyS0\nnote: you may not open /dev/ttyS0 yet: you are not in the group "}});
  // By its by-path name as given; a runtime link for COM2 comes first.
  const std::string links = system_.links();
  // links() begins with the fake root, while Link takes a path inside it, so the root is cut off:
  // with a root /r, "/r/x/COM2" becomes "/x/COM2".
  system_.Link(links.substr(system_.root().size()) + "/COM2", "/dev/ttyACM0");
  Expect({{"map", "2", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
          ports::kExitOk,
          {"note: while the runtime link " + links + "/COM2 exists"}});
  // COM2 shows up under both devices: the runtime link gives it to ttyACM0 for now, and the
  // lasting mapping to ttyUSB0 waits until that link is gone.
  Expect({{},
          ports::kExitOk,
          {"/dev/ttyACM0\n  COM port     COM2 (runtime link)\n",
           "/dev/ttyUSB0\n  COM port     COM2 (not while its runtime link exists)\n",
           "  (the runtime link " + links + "/COM2 comes first)\n"}});
  // Remapped: the old device is named, and a second number on one device noted.
  Expect({{"map", "1", "ttyUSB0"},
          ports::kExitOk,
          {"; it was /dev/ttyS0\nnote: COM2 is mapped to the same device\n"}});
}

TEST_F(PortsCommandTest, UnmapKeepsTheOtherLinesOfTheFile) {
  // Four kinds of line: a remark, a plain mapping, one with a key too short for `map` to accept,
  // and one that cannot be read at all. Removing COM3 must leave the other three as they are.
  WriteMappings("# my adapters\nCOM3 /dev/ttyS0\nCOM4 /dev/ttyUSB0 osdp scbk=00112233\nCOM9\n");
  const Outcome unmapped = Expect({{"unmap", "3"}, ports::kExitOk});
  EXPECT_EQ(unmapped.out, "COM3 is no longer mapped (it was /dev/ttyS0).\n");
  EXPECT_TRUE(Holds(unmapped.err, {"line 4: expected COMn DEVICE (ignored)"}));
  // The whole text is compared, so a save that tidied up, reordered or dropped the unreadable line
  // would fail.
  EXPECT_EQ(system_.Read(system_.mappings()),
            "# my adapters\nCOM4 /dev/ttyUSB0 osdp scbk=00112233\nCOM9\n");
  // Removing what is not there succeeds, so a script may repeat an unmap.
  EXPECT_EQ(Expect({{"unmap", "3"}, ports::kExitOk}).out,
            "COM3 has no lasting mapping: nothing to change.\n");
}

// A save killed before its rename leaves its temporary file, which no one holds any more;
// the next save removes it.
TEST_F(PortsCommandTest, SaveRemovesTheTemporaryOfAKilledSave) {
  WriteMappings("COM3 /dev/ttyS0\n");
  // The half-written line shows that a leftover is thrown away, not read.
  system_.Write(MappingsFolder() + "/.ports.tmp-4242-0", "COM3 /dev/tty", 0600);
  Expect({{"unmap", "3"}, ports::kExitOk});
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(MappingsFolder())) {
    names.push_back(entry.path().filename());
  }
  // An exact match, so the save's own temporary must be gone as well. With one name expected, the
  // unspecified order of the directory listing does not matter.
  EXPECT_EQ(names, std::vector<std::string>{"ports"});
}

TEST_F(PortsCommandTest, MappingsOthersMayChangeAreIgnoredAndSaidSo) {
  // Write permission for others is the case that voids the whole file. A file that others may
  // merely read is still used, apart from its key, as a later test shows.
  WriteMappings("COM3 /dev/ttyS0\n", 0666);
  // The ports are still listed.
  const Outcome listed = Expect({{}, ports::kExitMappingsUnusable, {"/dev/ttyUSB0"}, {"COM3"}});
  EXPECT_TRUE(Holds(listed.err, {"ignoring the mappings: " + system_.mappings() +
                                 " may be written by others. The library ignores them too."}));
  // Refused instead of saved: the command has ignored the old lines, and a new file written
  // without them would lose COM3. The next check proves the file was left alone.
  Expect({{"map", "4", "ttyUSB0"}, ports::kExitMappingsUnusable});
  EXPECT_EQ(system_.Read(system_.mappings()), "COM3 /dev/ttyS0\n");

  // The folder too.
  chmod(system_.mappings().c_str(), 0600);
  // The file's mode was put right first, so the folder is the one thing wrong here. Whoever may
  // write to the folder can put another file in place of this one, whatever the file's own mode.
  chmod(MappingsFolder().c_str(), 0777);
  EXPECT_TRUE(Holds(Run({}).err, {"its folder " + MappingsFolder() + " may be written by others"}));
}

// The last four digits are upper case and the other letters lower: the tests expect the file to
// hold the key exactly as typed. HoldsKey contains the same key in lower case, so the two must be
// changed together.
constexpr const char* kKey = "00112233445566778899aabbccddEEFF";

// An OSDP mapping keeps its protocol and key in the file; the listing names the protocol
// and says a key is set, never showing it; a later plain mapping drops both.
TEST_F(PortsCommandTest, OsdpMappingKeepsItsKeyButNeverShowsIt) {
  // The option stands before the COM number here and after the device in the next call; both
  // orders must work.
  EXPECT_EQ(Expect({{"map", "--osdp", "3", "ttyUSB0"}, ports::kExitOk}).out,
            "COM3 -> " + kStable + " (now /dev/ttyUSB0) (osdp)\n");
  EXPECT_TRUE(Holds(system_.Read(system_.mappings()), {"\nCOM3 " + kStable + " osdp\n"}));

  // Mapping the same number again replaces its line, which is how the key is added.
  EXPECT_EQ(Expect({{"map", "3", "ttyUSB0", "--osdp", "--scbk", kKey}, ports::kExitOk}).out,
            "COM3 -> " + kStable + " (now /dev/ttyUSB0) (osdp, secure channel key set)\n");
  EXPECT_TRUE(
      Holds(system_.Read(system_.mappings()), {"\nCOM3 " + kStable + " osdp scbk=" + kKey + "\n"}));
  EXPECT_EQ(Mode(system_.mappings()), 0600u);

  // The key itself is in `absent`, while the words "secure channel key set" must be there.
  Expect({{},
          ports::kExitOk,
          {"COM3  " + kStable + " (osdp, secure channel key set)  -> /dev/ttyUSB0\n"},
          {kKey}});
  // The new line is built from this call's options alone. Nothing is carried over from the old
  // mapping, so each loss gets its own note.
  Expect({{"map", "3", "ttyUSB0"},
          ports::kExitOk,
          {"note: the protocol osdp of the old mapping was dropped\n",
           "note: the secure channel key of the old mapping was dropped\n"}});
  EXPECT_TRUE(Holds(system_.Read(system_.mappings()), {}, {"osdp"}));
}

// One row of the table: a call that must fail, the code it gives and a part of its message.
struct BadCall {
  const char* name;
  std::vector<std::string> args;
  int code;
  std::string message;
  // GoogleTest calls this to print a parameter; a failing case then shows its short name instead
  // of its contents.
  friend void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }
};

// Takes the plugged adapter and Run from the fixture above, so "ttyUSB0" in a row is a real device
// and the call fails for the row's own reason.
class BadCallTest : public PortsCommandTest, public testing::WithParamInterface<BadCall> {};

TEST_P(BadCallTest, FailsWithItsCodeAndSaysWhy) {
  // A stable name that leads to /dev/ttyUSB7, where nothing is plugged in. The VanishedDevice row
  // needs it, to be told apart from MissingDevice, whose name does not exist at all; the other
  // rows do not use it.
  system_.Link("/dev/serial/by-id/usb-Prolific_gone-if00-port0", "../../ttyUSB7");
  const Outcome outcome = Run(GetParam().args);
  EXPECT_EQ(outcome.code, GetParam().code);
  // A key is never repeated.
  EXPECT_TRUE(Holds(outcome.err, {GetParam().message}, {"00112233"}));
  EXPECT_EQ(outcome.out, "");
  // No mappings file existed before the call, so a refusal must not create even an empty one.
  EXPECT_FALSE(Exists(system_.mappings()));  // nothing written
}

// Number rows sit just outside the ranges: 0 and 256 for 1 to 255, 0 and 65536 for 1 to 65535,
// 5001 and -1 for 0 to 5000. LongKey has 34 digits, to show that a key is not cut to length;
// KeyNotHex has the right 32 characters but ends in "g", so counting alone would accept it. The
// lambda makes `name` part of the test's name, so a new row needs a name of its own, made of
// letters and digits.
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
        BadCall{"TraceWithoutFile",
                {"trace", "3"},
                ports::kExitUsage,
                "wrong number of arguments for trace"},
        BadCall{
            "TraceOfNoPort", {"trace", "0", "/tmp/t"}, ports::kExitUsage, "'0' is not a COM port"},
        BadCall{"TraceFileWithSpaces",
                {"trace", "3", "/tmp/my trace"},
                ports::kExitUsage,
                "cannot be a trace file: give a path without spaces"},
        BadCall{"TraceShowWithoutFile",
                {"trace", "show"},
                ports::kExitUsage,
                "trace show takes one FILE"},
        BadCall{"NetworkOptionOnDevice",
                {"map", "3", "ttyUSB0", "--network-ms", "40"},
                ports::kExitUsage,
                "are for a serial device server"}),
    [](const testing::TestParamInfo<BadCall>& info) { return info.param.name; });

TEST_F(PortsCommandTest, MapsSerialDeviceServersAndSaysWhichAreClearText) {
  // The IPv6 address stands in brackets, so that its own colons are not taken for the one before
  // the port.
  Expect({{"map", "3", "tcp://[fd00::7]:4001", "--osdp", "--network-ms", "120"},
          ports::kExitOk,
          {"note: clear text"}});
  const std::string ca = system_.root() + "/ca.pem";
  system_.Write(ca, "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  // The CA file is copied next to the mappings under a name made from the COM number, and the line
  // refers to that copy. The user's own file can then be moved or deleted without breaking the
  // mapping.
  Expect({{"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", ca},
          ports::kExitOk,
          {},
          {"clear text"}});
  // Options are saved in a fixed order, not the one typed: --osdp came before --network-ms, but
  // network-ms=120 is written first.
  EXPECT_TRUE(Holds(system_.Read(system_.mappings()),
                    {"\nCOM3 tcp://[fd00::7]:4001 network-ms=120 osdp\n",
                     "\nCOM4 rfc2217://doorbox.example:2217 tls-ca=COM4-ca.pem\n"}));
  const std::string copy = MappingsFolder() + "/COM4-ca.pem";
  EXPECT_EQ(Mode(copy), 0600u);
  EXPECT_EQ(system_.Read(copy), system_.Read(ca));

  // COM4 was given no --network-ms, so its 40 ms is the default, while COM3 shows its own 120.
  // Neither address is a device in the tree, yet "gone" must not be printed for them.
  Expect({{},
          ports::kExitOk,
          {"COM3  tcp://[fd00::7]:4001 (osdp)  (network, clear text", "replies allowed 120 ms more",
           "COM4  rfc2217://doorbox.example:2217  (network, TLS", "replies allowed 40 ms more"},
          {"gone"}});
  // Unmapping has to remove the copied CA file too; otherwise it would stay in the folder with no
  // line that refers to it.
  Expect({{"unmap", "4"}, ports::kExitOk});
  EXPECT_FALSE(Exists(copy));  // gone with its mapping
}

// A lasting trace is kept with the mappings, of a COM number mapped or not, shown by the
// listing, and ended alone.
TEST_F(PortsCommandTest, TraceIsKeptWithTheMappingsUntilTurnedOff) {
  Expect({{"map", "3", "ttyUSB0"}, ports::kExitOk});
  // The path is saved with its ".." worked out, so /tmp/logs/../com3.pcapng becomes
  // /tmp/com3.pcapng. Nothing in the test makes /tmp/logs.
  Expect({{"trace", "COM3", "/tmp/logs/../com3.pcapng"},
          ports::kExitOk,
          {"COM3 is traced to /tmp/com3.pcapng whenever a program opens it",
           "holds the card numbers read on that line, never a key"}});
  Expect({{"trace", "7", "/tmp/com7.pcapng"}, ports::kExitOk});
  // Trace and mapping are separate lines for the same number. That is why COM7 can have a trace
  // without a mapping, and why COM3's trace can end without touching its device.
  EXPECT_TRUE(Holds(system_.Read(system_.mappings()),
                    {"\nCOM3 " + kStable + "\n", "\nCOM3 trace /tmp/com3.pcapng\n",
                     "\nCOM7 trace /tmp/com7.pcapng\n"}));
  Expect({{},
          ports::kExitOk,
          {"Lasting traces, recorded whenever the library opens the port:\n"
           "COM3  traced to /tmp/com3.pcapng\nCOM7  traced to /tmp/com7.pcapng\n"}});
  // A second trace for a number replaces the first, and the answer names the file that was given
  // up.
  Expect({{"trace", "3", "/tmp/again.pcapng"}, ports::kExitOk, {"; it was /tmp/com3.pcapng"}});

  // "off" in the place of the file ends the trace. Asking again is no error, just as with unmap.
  Expect({{"trace", "3", "off"}, ports::kExitOk, {"COM3 is no longer traced (it was /tmp/again"}});
  Expect({{"trace", "3", "off"}, ports::kExitOk, {"COM3 is not traced: nothing to change."}});
  const std::string text = system_.Read(system_.mappings());
  // COM3's mapping and COM7's trace must both outlive the end of COM3's trace.
  EXPECT_TRUE(Holds(text, {"\nCOM3 " + kStable + "\n", "COM7 trace"}, {"COM3 trace"}));
  // A relative file is taken from where the command runs.
  const Outcome relative = Expect({{"trace", "4", "here.pcapng"}, ports::kExitOk});
  // The full path is saved, since the program that later opens the port may run in another folder.
  EXPECT_TRUE(Holds(relative.out, {(std::filesystem::current_path() / "here.pcapng").string()}));
}

TEST_F(PortsCommandTest, HelpNamesTheCommandsAndExitCodes) {
  Expect({{"--help"},
          ports::kExitOk,
          {"map N DEVICE [--osdp [--scbk - | --scbk-file FILE]]", "--scbk HEX", "unmap N",
           "Exit codes:", "4  list: a mapping names"}});
}

// Whether the key's hex, in any case, is in `text`.
bool HoldsKey(std::string text) {
  // Works on its own copy of the text. The lambda takes an unsigned char because tolower is
  // undefined for negative values, which a plain char can hold.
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

// Shared by the forms that work and those that must fail. The two aliases below give each set its
// own suite name, and with it its own table.
class KeyOptionTest : public PortsCommandTest, public testing::WithParamInterface<KeyCall> {
 protected:
  // reader.key is the good file, and the others differ from it in one respect each: open.key may
  // be read by others, group.key may be written by its group, short.key holds too few digits,
  // link.key is a link to the good file, and the last is a good file in a folder open to all.
  KeyOptionTest() {
    system_.Write("/keys/reader.key", std::string(kKey) + "\n", 0600);
    system_.Write("/keys/open.key", std::string(kKey) + "\n", 0644);
    system_.Write("/keys/group.key", std::string(kKey) + "\n", 0620);
    system_.Write("/keys/short.key", "0011\n", 0600);
    system_.Link("/keys/link.key", "reader.key");
    system_.Write("/shared/reader.key", std::string(kKey) + "\n", 0600);
    // Has to follow the Write that puts a file in this folder: chmod on a folder that is not there
    // would fail, and nobody looks at its result.
    chmod((system_.root() + "/shared").c_str(), 0777);
  }
  Outcome MapWithKey() {
    std::vector<std::string> args = {"map", "3", "ttyUSB0", "--osdp"};
    for (const std::string& option : GetParam().options) {
      // The root is known only once the fixture exists, after the table was written, so it is
      // filled in here. In "--scbk-file=ROOT/keys/reader.key" the mark is found at 12; the four
      // letters go and the slash stays, since the rest is taken from 16.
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
  EXPECT_TRUE(Holds(system_.Read(system_.mappings()), {std::string(" osdp scbk=") + kKey + "\n"}));
  EXPECT_FALSE(ShowsKey(mapped)) << mapped.out << mapped.err;
  // All of standard error is compared, so an empty message means that the form prints nothing
  // there, and the two command line forms print the warning and no more.
  EXPECT_EQ(mapped.err, GetParam().message);
  // Covers both the key as an argument of its own and the key joined to its option, "--scbk=...".
  for (const std::string& arg : mapped.args) EXPECT_FALSE(HoldsKey(arg)) << arg;
}

const std::string kWarning =
    "kavro2k-ports: warning: the key given with --scbk HEX was visible to every user in the "
    "process list; give it with --scbk - (standard input) or --scbk-file FILE instead\n";

// On standard input the key is the first line, without the blanks and the carriage return around
// it; "more" on the next line is ignored. The end of the input ends the key as well as a newline
// does.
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
  // Run with the same arguments before the key options as the good forms, so the refusal comes
  // from the key options.
  const Outcome refused = MapWithKey();
  EXPECT_EQ(refused.code, ports::kExitUsage);
  EXPECT_TRUE(Holds(refused.err, {GetParam().message}));
  EXPECT_FALSE(ShowsKey(refused)) << refused.err;
  EXPECT_FALSE(Exists(system_.mappings()));
}

// The 34 digits on standard input must be refused, not cut to the first 32. In the last two rows
// the key sits where the command does not expect one, and a message that quoted the argument would
// show it: the mistyped option is repeated with "..." in place of its value, and the stray key is
// just counted as one argument too many.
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
  // Others may read this file but not write it. The mapping itself is still good, so the listing
  // succeeds, unlike with mode 0666; the key is what the library will not take.
  WriteMappings("COM3 " + kStable + " osdp scbk=" + kKey + "\n", 0644);
  const Outcome listed =
      Expect({{},
              ports::kExitOk,
              {"COM3  " + kStable + " (osdp, secure channel key set, but others may read " +
               system_.mappings() +
               ": the library takes no key from it, and keeps the port closed "
               "(chmod 600 "}});
  EXPECT_FALSE(ShowsKey(listed));

  // A change to a different number is enough, since a save writes the file anew, with mode 0600.
  Expect({{"map", "4", "ttyUSB0"}, ports::kExitOk});
  EXPECT_EQ(Mode(system_.mappings()), 0600u);
  Expect({{}, ports::kExitOk, {}, {"others may read"}});
}

// The library refuses a key file that others may read; the listing says so, never the key.
TEST_F(PortsCommandTest, ListingSaysWhyTheEnvironmentsKeyFileIsRefused) {
  const std::string open = system_.root() + "/keys/open.key";
  system_.Write(open, std::string(kKey) + "\n", 0644);
  // Calls Run directly, as Expect has no way to pass a key file.
  const Outcome refused = Run({}, "", open);
  EXPECT_TRUE(Holds(refused.err, {"kavro2k-ports: KAVRO2K_OSDP_SCBK_FILE: the key file is "
                                  "refused, and not used: " +
                                      open + " may be read by others",
                                  "the library keeps every OSDP port closed"}));
  EXPECT_FALSE(ShowsKey(refused));

  // The same file with the same key, now for its user alone. That the messages are gone shows that
  // the mode was the reason for them.
  chmod(open.c_str(), 0600);
  const Outcome taken = Run({}, "", open);
  EXPECT_TRUE(Holds(taken.err, {}, {"KAVRO2K_OSDP_SCBK_FILE"}));
}

// Typed on a terminal, the key is not echoed back to it.
TEST_F(PortsCommandTest, KeyTypedOnATerminalIsNotEchoed) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Built by hand because Run supplies a pipe, and echo exists only on a terminal.
  const CommandSetting setting{ports::SystemTree(system_.root()),
                               Operator(),
                               system_.mappings(),
                               system_.links(),
                               slave,
                               ""};
  std::ostringstream out, err;
  int code = -1;
  // The command waits for the key that this thread types, so it needs a thread of its own. `out`,
  // `err` and `code` belong to it until the join.
  std::thread command([&] {
    const ProgramArguments args({"map", "3", "ttyUSB0", "--osdp", "--scbk", "-"});
    code = ports::RunPortsCommand(args, setting, out, err);
  });
  // Typed once the terminal has stopped echoing, as a person would after the prompt.
  termios mode{};
  // Looks every 10 ms, up to 500 times, so it gives up after about 5 seconds. Typing earlier would
  // have the terminal echo the key before the command had turned that off. The settings can be
  // read here because both threads use the same terminal.
  for (int i = 0; i < 500 && tcgetattr(slave, &mode) == 0 && (mode.c_lflag & ECHO) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The newline matters: a terminal in its usual line mode hands nothing to the reader until the
  // line is complete.
  const std::string typed = std::string(kKey) + "\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  command.join();
  EXPECT_EQ(code, ports::kExitOk) << err.str();
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  // Read after the join, when the command is done. Without this check, a command that left the
  // user's terminal silent would pass.
  EXPECT_NE(mode.c_lflag & ECHO, 0u);  // echo is back on afterwards

  std::string echoed(256, '\0');
  // If nothing was echoed there may be nothing to read, and a blocking read would hang the test.
  // It now returns -1 instead, and the text becomes empty.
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
  // mkdir's mode is reduced by the umask, where 022 would turn 0777 into 0755; chmod sets it
  // exactly.
  chmod(shared.c_str(), 0777);
  system_.Write(open + "/writable.pem", pem, 0666);
  // The file's own mode is fine, so only its folder can be the reason. A CA file may be read by
  // others, unlike a key file: it is changing it that matters.
  system_.Write(shared + "/ca.pem", pem, 0644);
  system_.Write(open + "/ca.pem", pem, 0644);
  // Leads to the good ca.pem, so it can be refused only for being a link.
  symlink((open + "/ca.pem").c_str(), (open + "/link.pem").c_str());
  const struct {
    std::string path, why;
  } cases[] = {{open + "/writable.pem", "may be written by others"},
               {shared + "/ca.pem", "its folder " + shared + " may be written by others"},
               {open + "/link.pem", "is a link"}};
  // Each path has one thing wrong with it, and the message must name that one.
  for (const auto& c : cases) {
    const Outcome refused =
        Run({"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", c.path});
    EXPECT_EQ(refused.code, ports::kExitUsage) << c.path;
    EXPECT_NE(refused.err.find(c.why), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("would refuse its copy"), std::string::npos) << refused.err;
  }
  // Larger than any CA file the library reads (kCaFileLimit): its copy would never be taken.
  system_.Write(open + "/large.pem", pem + std::string(ports::kCaFileLimit, '#') + "\n", 0644);
  // The '#' characters alone fill the limit, so the certificate text and the newline take the file
  // over it, however long that text is.
  EXPECT_EQ(
      Run({"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", open + "/large.pem"})
          .code,
      ports::kExitUsage);
  // Has to come before the last call, which does save a COM4 line.
  EXPECT_EQ(system_.Read(system_.mappings()).find("COM4"), std::string::npos);
  // The good file in a private folder, with the same address and options. That it is accepted
  // shows that the refusals above came from the files and not from the rest of the call.
  EXPECT_EQ(
      Run({"map", "COM4", "rfc2217://doorbox.example:2217", "--tls", "--ca", open + "/ca.pem"})
          .code,
      ports::kExitOk);
}

}  // namespace
}  // namespace kavro::test
