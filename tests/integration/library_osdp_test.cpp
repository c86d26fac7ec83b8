// kavro2k as an OSDP control panel against kavro-sim's OSDP readers over a pseudo-terminal:
// plain, secure and install mode, every call's mapping, a reader that goes away and comes
// back, and damaged replies (bad CRC, bad MAC) that are never taken for events.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr std::int32_t kPoll = 207, kRecordSize = 22;
constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kOtherKey = "FFEEDDCCBBAA99887766554433221100";

using Block = std::array<std::uint8_t, 100>;

std::int32_t Send(std::int32_t terminal, std::int32_t command, Block block = {},
                  std::int32_t length = 0) {
  return Envia_Dados(terminal, block.data(), command, length, 0);
}

// The 22-byte record: source, kind, digits, 255 in the empty slots.
std::vector<std::uint8_t> Record(std::uint8_t source, std::uint8_t kind,
                                 const std::string& digits) {
  std::vector<std::uint8_t> record(22, 255);
  record[0] = source;
  record[1] = kind;
  for (std::size_t i = 0; i < digits.size(); ++i) record[2 + i] = digits[i] - '0';
  return record;
}

// Polls until an event comes (or `limit` polls); the record, or empty.
std::vector<std::uint8_t> NextEvent(int limit = 50) {
  for (int i = 0; i < limit; ++i) {
    Block block{};
    if (Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0) == K2K_EVENT) {
      return {block.begin(), block.begin() + kRecordSize};
    }
  }
  return {};
}

class LibraryOsdp : public testing::Test {
 protected:
  void SetUp() override {
    setenv("KAVRO2K_PROTOCOL", "osdp", 1);
    unsetenv("KAVRO2K_OSDP_SCBK_FILE");
    char folder[] = "/tmp/kavro-osdp-keys-XXXXXX";  // mode 0700
    ASSERT_NE(mkdtemp(folder), nullptr);
    keyFolder_ = folder;
  }
  void TearDown() override {
    FinalizaCom();
    unsetenv("KAVRO2K_PROTOCOL");
    unsetenv("KAVRO2K_OSDP_SCBK_FILE");
    if (!keyFolder_.empty()) std::filesystem::remove_all(keyFolder_);
  }
  bool Open(SimProcess& sim, int port) {
    return sim.started() && (InicializaCom(port, 9600) & 0xFF) == K2K_OPENED;
  }
  // A file holding `hex` that only the test may read, in a folder of its own.
  std::string KeyFile(const std::string& hex) {
    const std::string file = keyFolder_ + "/key-" + std::to_string(++keyFiles_);
    std::ofstream(file) << hex << "\n";
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return file;
  }
  // The library's key, from such a file.
  std::string UseKey(const std::string& hex) {
    const std::string file = KeyFile(hex);
    setenv("KAVRO2K_OSDP_SCBK_FILE", file.c_str(), 1);
    return file;
  }

  // Every command of the console and what the reader does with it.
  void ExpectCommandsMapped(SimProcess& sim) {
    EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
    ASSERT_TRUE(sim.WaitForLines("T1 beep", 1));
    EXPECT_EQ(Send(1, 1), K2K_ACCEPTED);
    ASSERT_TRUE(sim.WaitForLines("T1 relay1 2s", 1));
    Block general{};
    general[4] = 5;
    EXPECT_EQ(Send(1, 100, general, 50), K2K_ACCEPTED);
    EXPECT_EQ(Send(1, 2), K2K_ACCEPTED);
    ASSERT_TRUE(sim.WaitForLines("T1 relay2 5s", 1));
    Block message{};
    const std::string text = "     Acceso        Denegado     ";
    std::copy(text.begin(), text.end(), message.begin());
    message[32] = 3;
    EXPECT_EQ(Send(1, 104, message, 33), K2K_ACCEPTED);
    ASSERT_TRUE(sim.WaitForLines(R"(T1 text 2 "   Denegado     " 3s)", 1));
    EXPECT_EQ(sim.Count(R"(T1 text 1 "     Acceso     " 3s)"), 1u);
    // The standard message, with the date and time in front of line 1.
    const std::string standard = "xBienvenido     Kavro           ";
    std::copy(standard.begin(), standard.end(), message.begin());
    message[0] = 254;
    message[32] = 255;
    EXPECT_EQ(Send(1, 104, message, 33), K2K_ACCEPTED);
    ASSERT_TRUE(sim.WaitForLines(R"(T1 text 2 "Kavro           " fixed)", 1));
    bool dated = false;
    for (const std::string& line : sim.Lines()) {
      // dd/mm/yy hh:mm then the line's first two characters: 16 cells.
      if (line.rfind("T1 text 1 \"", 0) == 0 && line.size() == 11 + 16 + 1 + 6 && line[13] == '/' &&
          line[16] == '/' && line.substr(25, 2) == "Bi") {
        dated = true;
      }
    }
    EXPECT_TRUE(dated);
    Block inputs{5, 1, 7, 6, 17};
    EXPECT_EQ(Send(1, 107, inputs, 5), K2K_ACCEPTED);
    // What a reader cannot take, and addresses no reader has.
    const struct {
      std::int32_t terminal, command, length, result;
    } refused[] = {
        {1, 12, 0, K2K_REFUSED},                              // no meaning for a reader
        {1, 55, 3, K2K_REFUSED},     {1, 8, 5, K2K_REFUSED},  // a beep carries no data
        {0, 8, 0, K2K_BAD_ARGUMENT}, {127, 8, 0, K2K_BAD_ARGUMENT}, {255, 8, 0, K2K_BAD_ARGUMENT},
    };
    for (const auto& c : refused) {
      EXPECT_EQ(Send(c.terminal, c.command, {}, c.length), c.result)
          << "terminal " << c.terminal << ", command " << c.command << ", length " << c.length;
    }
  }

  void ExpectEventsMapped(SimProcess& sim) {
    // Each event the simulator is given, and the record the library makes of it.
    const struct {
      const char* input;
      std::uint8_t source, kind;
      const char* digits;
    } events[] = {
        {"card 1 reader1 12345678", 2, 0, "12345678"},
        {"card 1 reader2 77", 3, 0, "77"},
        {"key 1 1234#", 1, 35, "1234"},
        {"key 1 9*", 1, 42, "9"},
        {"turnstile 1 entry", 4, 0, ""},
        {"turnstile 1 exit", 4, 1, ""},
    };
    Block block{};
    EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
    for (const auto& e : events) sim.Send(e.input);
    ASSERT_TRUE(sim.WaitForLines("T1 event queued", std::size(events)));
    for (const auto& e : events)
      EXPECT_EQ(NextEvent(), Record(e.source, e.kind, e.digits)) << e.input;
    EXPECT_EQ(NextEvent(5), std::vector<std::uint8_t>{});
    EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
  }

  // A beep is taken, over the one secure session the reader and the library set up.
  void ExpectBeepOverOneSecureSession(SimProcess& sim) {
    EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
    // The simulator says so on its output, which the test reads on its own thread.
    EXPECT_TRUE(sim.WaitForLines("T1 osdp secure", 1));
    EXPECT_EQ(sim.Count("T1 osdp secure"), 1u);
  }

  std::string keyFolder_;
  int keyFiles_ = 0;
};

TEST_F(LibraryOsdp, PlainReaderTakesEveryCommand) {
  SimProcess sim(20, {"--osdp"});
  ASSERT_TRUE(Open(sim, 20));
  ExpectCommandsMapped(sim);
  EXPECT_EQ(sim.Count("T1 osdp id"), 1u);
  EXPECT_EQ(sim.Count("T1 osdp cap"), 1u);
  EXPECT_EQ(sim.Count("T1 osdp secure"), 0u);
}

TEST_F(LibraryOsdp, PlainReaderEvents) {
  SimProcess sim(21, {"--osdp"});
  ASSERT_TRUE(Open(sim, 21));
  ExpectEventsMapped(sim);
}

TEST_F(LibraryOsdp, SecureReaderTakesEveryCommandAndEvent) {
  SimProcess sim(22, {"--osdp", "--scbk-file", KeyFile(kKey)});
  UseKey(kKey);
  ASSERT_TRUE(Open(sim, 22));
  ExpectEventsMapped(sim);
  ExpectCommandsMapped(sim);
  EXPECT_TRUE(sim.WaitForLines("T1 osdp secure", 1));
  EXPECT_EQ(sim.Count("T1 osdp secure"), 1u);
  EXPECT_EQ(sim.Count("T1 osdp bad mac"), 0u);
}

// Command 107 kept by the library: which inputs report, and the keypad's digit count.
TEST_F(LibraryOsdp, InputConfigurationApplied) {
  SimProcess sim(29, {"--osdp"});
  ASSERT_TRUE(Open(sim, 29));
  Block turnstileOnly{0, 0, 8, 0, 0};
  ASSERT_EQ(Send(1, 107, turnstileOnly, 5), K2K_ACCEPTED);
  sim.Send("card 1 reader1 5");
  sim.Send("turnstile 1 exit");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 2));
  EXPECT_EQ(NextEvent(), Record(4, 1, ""));
  Block fourDigits{4, 0, 1, 0, 0};
  ASSERT_EQ(Send(1, 107, fourDigits, 5), K2K_ACCEPTED);
  sim.Send("card 1 reader1 6");
  sim.Send("key 1 123456#");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 4));
  EXPECT_EQ(NextEvent(), Record(1, 35, "1234"));
  EXPECT_EQ(NextEvent(), Record(1, 35, "56"));
  EXPECT_EQ(NextEvent(5), std::vector<std::uint8_t>{});
}

TEST_F(LibraryOsdp, InstallModeReaderGetsTheInstallKeyWhenNoKeyIsGiven) {
  SimProcess sim(23, {"--osdp", "--install"});
  ASSERT_TRUE(Open(sim, 23));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  ASSERT_TRUE(sim.WaitForLines("T1 osdp secure", 1));
}

TEST_F(LibraryOsdp, WrongKeyNeverGetsThrough) {
  SimProcess sim(24, {"--osdp", "--scbk-file", KeyFile(kKey)});
  UseKey(kOtherKey);
  ASSERT_TRUE(Open(sim, 24));
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  sim.Send("card 1 reader1 5");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_COMMUNICATION_FAILURE);
  EXPECT_EQ(sim.Count("T1 beep"), 0u);
  EXPECT_EQ(sim.Count("T1 event sent"), 0u);
}

TEST_F(LibraryOsdp, KeyFileThatIsNoKeyKeepsThePortClosed) {
  SimProcess sim(25, {"--osdp"});
  UseKey("not a key");
  EXPECT_EQ(InicializaCom(25, 9600), K2K_OPEN_FAILED);
  EXPECT_EQ(Send(1, 8), K2K_NOT_INITIALISED);
}

// The library takes its key file only while it is a file of the user's that nobody else
// may read or change, in a folder nobody else may write; otherwise the port stays closed.
TEST_F(LibraryOsdp, KeyFileOthersMayReadOrChangeKeepsThePortClosed) {
  SimProcess sim(27, {"--osdp", "--scbk-file", KeyFile(kKey)});
  ASSERT_TRUE(sim.started());
  const std::string file = UseKey(kKey);
  const std::string link = keyFolder_ + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  struct Case {
    const char* what;
    mode_t fileMode, folderMode;
    const std::string& path;
  };
  for (const Case& c :
       {Case{"group may read", 0640, 0700, file}, Case{"others may read", 0604, 0700, file},
        Case{"group may write", 0620, 0700, file}, Case{"a link to it", 0600, 0700, link},
        Case{"others may write its folder", 0600, 0777, file}}) {
    chmod(file.c_str(), c.fileMode);
    chmod(keyFolder_.c_str(), c.folderMode);
    setenv("KAVRO2K_OSDP_SCBK_FILE", c.path.c_str(), 1);
    EXPECT_EQ(InicializaCom(27, 9600), K2K_OPEN_FAILED) << c.what;
    EXPECT_EQ(Send(1, 8), K2K_NOT_INITIALISED) << c.what;
  }
  chmod(file.c_str(), 0600);
  chmod(keyFolder_.c_str(), 0700);
  setenv("KAVRO2K_OSDP_SCBK_FILE", file.c_str(), 1);
  ASSERT_TRUE(Open(sim, 27));
  ExpectBeepOverOneSecureSession(sim);
}

// Whether any of `lines` holds the key's hex, in any case.
bool ShowsKey(const std::vector<std::string>& lines) {
  for (std::string line : lines) {
    std::transform(line.begin(), line.end(), line.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (line.find("00112233445566778899aabbccddeeff") != std::string::npos) return true;
  }
  return false;
}

// The simulator's whole command line, as every user may read it.
std::string CommandLineOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct SimulatorKeyForm {
  const char* name;
  std::vector<std::string> options;  // KEYFILE stands for a key file only the test may read
  bool fromInput;                    // the key is the first line of its standard input
  bool warns;
  friend void PrintTo(const SimulatorKeyForm& c, std::ostream* os) { *os << c.name; }
};

class SimulatorKey : public LibraryOsdp, public testing::WithParamInterface<SimulatorKeyForm> {};

// However the simulator's readers get their key, the secure session comes up, and no line
// of the simulator (traffic, state, messages) shows the key, nor does its command line once
// started; only --scbk HEX warns.
TEST_P(SimulatorKey, SecureSessionWithoutShowingTheKey) {
  std::vector<std::string> args{"--osdp", "--show-polls"};
  for (const std::string& option : GetParam().options) {
    args.push_back(option == "KEYFILE" ? KeyFile(kKey) : option);
  }
  SimProcess sim(34, args,
                 SimProcess::FirstInput{GetParam().fromInput ? std::string(kKey) + "\n" : ""});
  UseKey(kKey);
  ASSERT_TRUE(Open(sim, 34));
  EXPECT_EQ(CommandLineOf(sim.pid()).find(kKey), std::string::npos);
  sim.Send("card 1 reader1 42");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  EXPECT_EQ(NextEvent(), Record(2, 0, "42"));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  sim.Send("state");
  ASSERT_TRUE(sim.WaitForLines("line open", 1));
  EXPECT_TRUE(sim.WaitForLines("T1 osdp secure", 1));
  EXPECT_EQ(sim.Count("T1 osdp secure"), 1u);
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_EQ(sim.Count("kavro-sim: warning: the key given with --scbk HEX was visible to every "
                      "user in the process list; give it with --scbk - (standard input) or "
                      "--scbk-file FILE instead"),
            GetParam().warns ? 1u : 0u);
  EXPECT_FALSE(ShowsKey(sim.Lines()));
}

INSTANTIATE_TEST_SUITE_P(
    LibraryOsdp, SimulatorKey,
    testing::Values(SimulatorKeyForm{"FromStandardInput", {"--scbk", "-"}, true, false},
                    SimulatorKeyForm{"FromAFile", {"--scbk-file", "KEYFILE"}, false, false},
                    SimulatorKeyForm{"OnTheCommandLine", {"--scbk", kKey}, false, true}),
    [](const testing::TestParamInfo<SimulatorKeyForm>& info) { return info.param.name; });

// A key file that others may read is never used: the simulator says why and stops.
TEST_F(LibraryOsdp, SimulatorRefusesAKeyFileOthersMayRead) {
  const std::string file = KeyFile(kKey);
  chmod(file.c_str(), 0644);
  SimProcess sim(35, {"--osdp", "--scbk-file", file});
  EXPECT_FALSE(sim.started());
  const int status = sim.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(sim.Count("kavro-sim: the key file is refused, and not used: " + file +
                      " may be read by others"),
            1u);
  EXPECT_FALSE(ShowsKey(sim.Lines()));
}

TEST_F(LibraryOsdp, ReaderThatGoesAwayAndComesBack) {
  SimProcess sim(26, {"--osdp", "--scbk-file", KeyFile(kKey)});
  UseKey(kKey);
  ASSERT_TRUE(Open(sim, 26));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  sim.Send("silent 1 on");
  ASSERT_TRUE(sim.WaitForLines("T1 silent on", 1));
  EXPECT_EQ(Send(1, 8), K2K_NO_RESPONSE);
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_RESPONSE);
  sim.Send("silent 1 off");
  sim.Send("card 1 reader1 42");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  // Back with sequence 0, ID, CAP and a new secure session.
  EXPECT_EQ(NextEvent(), Record(2, 0, "42"));
  EXPECT_EQ(sim.Count("T1 osdp id"), 2u);
  EXPECT_TRUE(sim.WaitForLines("T1 osdp secure", 2));
  EXPECT_EQ(sim.Count("T1 osdp secure"), 2u);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
}

// Damaged replies: every queued event arrives once, in order, and nothing else does.
void ExpectEveryEventOnce(SimProcess& sim, int events) {
  std::string lines;
  for (int i = 1; i <= events; ++i) sim.Send("card 1 reader1 " + std::to_string(1000 + i));
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", static_cast<std::size_t>(events)));
  std::vector<std::vector<std::uint8_t>> got;
  for (int polls = 0; polls < 2000 && got.size() < static_cast<std::size_t>(events); ++polls) {
    Block block{};
    if (Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0) == K2K_EVENT) {
      got.emplace_back(block.begin(), block.begin() + kRecordSize);
    }
  }
  ASSERT_EQ(got.size(), static_cast<std::size_t>(events));
  for (int i = 0; i < events; ++i) {
    EXPECT_EQ(got[i], Record(2, 0, std::to_string(1000 + i + 1))) << i;
  }
}

struct DamageCase {
  const char* name;
  int port;
  std::vector<std::string> options;  // after --osdp; a secure line has its key file first
  bool secure;
  const char* fault;  // the simulator's line for each damaged reply
  friend void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedReplies : public LibraryOsdp, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedReplies, AreDroppedNeverEvents) {
  std::vector<std::string> args{"--osdp"};
  if (GetParam().secure) args.insert(args.end(), {"--scbk-file", KeyFile(kKey)});
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  SimProcess sim(GetParam().port, args);
  if (GetParam().secure) UseKey(kKey);
  ASSERT_TRUE(Open(sim, GetParam().port));
  ExpectEveryEventOnce(sim, 20);
  EXPECT_GT(sim.Count(GetParam().fault), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    LibraryOsdp, DamagedReplies,
    testing::Values(
        DamageCase{"BadCrcs", 27, {"--corrupt", "0.3", "--seed", "7"}, false, "T1 fault corrupt"},
        DamageCase{"BadMacs", 28, {"--bad-mac", "0.3", "--seed", "3"}, true, "T1 fault bad-mac"}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// A port is OSDP when its lasting mapping (kavro2k-ports map N DEVICE --osdp [--scbk HEX])
// says so: COM number 200 + n maps the simulator's pseudo-terminal, which has no runtime
// link of that number.
class MappedOsdp : public LibraryOsdp {
 protected:
  void SetUp() override {
    LibraryOsdp::SetUp();
    unsetenv("KAVRO2K_PROTOCOL");
    if (const char* value = getenv("XDG_CONFIG_HOME")) savedConfig_ = value;
    config_ = testing::TempDir() + "/osdp-config-" + std::to_string(getpid());
    std::filesystem::create_directories(config_ + "/kavro2k");
    std::filesystem::permissions(config_, std::filesystem::perms::owner_all);
    std::filesystem::permissions(config_ + "/kavro2k", std::filesystem::perms::owner_all);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override {
    LibraryOsdp::TearDown();
    std::filesystem::remove_all(config_);
    if (savedConfig_) {
      setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Maps COM(200 + the simulator's port) to its line, with `protocol` and its settings.
  int Map(SimProcess& sim, int port, const std::string& protocol) {
    const std::string file = config_ + "/kavro2k/ports";
    std::ofstream(file) << "COM" << 200 + port << " "
                        << std::filesystem::canonical(sim.link()).string() << " " << protocol
                        << "\n";
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return 200 + port;
  }

  std::string config_;
  std::optional<std::string> savedConfig_;
};

TEST_F(MappedOsdp, PlainReaderByItsComNumber) {
  SimProcess sim(30, {"--osdp"});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(Open(sim, Map(sim, 30, "osdp")));
  ExpectCommandsMapped(sim);
  EXPECT_EQ(sim.Count("T1 osdp id"), 1u);
  EXPECT_EQ(sim.Count("T1 osdp secure"), 0u);
}

TEST_F(MappedOsdp, SecureReaderWithTheMappingsKey) {
  SimProcess sim(31, {"--osdp", "--scbk-file", KeyFile(kKey)});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(Open(sim, Map(sim, 31, std::string("osdp scbk=") + kKey)));
  ExpectEventsMapped(sim);
  ExpectBeepOverOneSecureSession(sim);
  EXPECT_EQ(sim.Count("T1 osdp bad mac"), 0u);
}

// The environment comes before the mapping: its key file, and its protocol.
TEST_F(MappedOsdp, EnvironmentComesFirst) {
  SimProcess sim(32, {"--osdp", "--scbk-file", KeyFile(kKey)});
  ASSERT_TRUE(sim.started());
  const int port = Map(sim, 32, std::string("osdp scbk=") + kKey);
  UseKey(kOtherKey);
  ASSERT_TRUE(Open(sim, port));
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  EXPECT_EQ(sim.Count("T1 osdp secure"), 0u);
  FinalizaCom();
  unsetenv("KAVRO2K_OSDP_SCBK_FILE");
  setenv("KAVRO2K_PROTOCOL", "kavro", 1);
  ASSERT_TRUE(Open(sim, port));
  EXPECT_EQ(Send(1, 8), K2K_NO_RESPONSE);  // the Kavro protocol, which an OSDP reader ignores
  FinalizaCom();
  unsetenv("KAVRO2K_PROTOCOL");
  ASSERT_TRUE(Open(sim, port));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
}

// A key in a mappings file that others may read (made so by hand) is no secret any more:
// the port stays closed until the file is the user's alone again.
TEST_F(MappedOsdp, MappingKeyOthersMayReadKeepsThePortClosed) {
  SimProcess sim(36, {"--osdp", "--scbk-file", KeyFile(kKey)});
  ASSERT_TRUE(sim.started());
  const int port = Map(sim, 36, std::string("osdp scbk=") + kKey);
  const std::string file = config_ + "/kavro2k/ports";
  chmod(file.c_str(), 0644);
  EXPECT_FALSE(Open(sim, port));
  chmod(file.c_str(), 0600);
  ASSERT_TRUE(Open(sim, port));
  ExpectBeepOverOneSecureSession(sim);
}

// A key that is not one (the file edited by hand) never opens the line in the clear.
TEST_F(MappedOsdp, MappingKeyThatIsNoKeyKeepsThePortClosed) {
  SimProcess sim(33, {"--osdp"});
  ASSERT_TRUE(sim.started());
  EXPECT_FALSE(Open(sim, Map(sim, 33, "osdp scbk=0011")));
  EXPECT_TRUE(Open(sim, Map(sim, 33, "osdp")));
}

}  // namespace
