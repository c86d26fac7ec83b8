// The library's trace of real sessions against the simulator (KAVRO2K_TRACE): read back by
// Debian's tshark with our dissector, field by field as sent, a damaged reply's check bad;
// a trace cut by a kill read whole up to its last record; an OSDP secure channel traced with
// no key in the file, and shown decrypted by `kavro2k-ports trace show --scbk -`.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro2k.h"
#include "library_sim_process.h"
#include "tests/trace/TsharkFields.h"

namespace {

using Block = std::array<std::uint8_t, 100>;
using kavro::trace::testing::DirectionOf;
using kavro::trace::testing::KavroSession;
using kavro::trace::testing::ReadKavroSession;
using kavro::trace::testing::Row;
using kavro::trace::testing::SpacedHex;
using kavro::trace::testing::TsharkFields;

constexpr const char* kKey = "00112233445566778899AABBCCDDEEFF";

struct ShellRun {
  int code = -1;
  std::string out;
};

ShellRun Shell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  ShellRun run;
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class LibraryTrace : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavro-lib-trace-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    trace_ = folder_ + "/session.pcapng";
    setenv("KAVRO2K_TRACE", trace_.c_str(), 1);
  }
  void TearDown() override {
    FinalizaCom();
    unsetenv("KAVRO2K_TRACE");
    unsetenv("KAVRO2K_PROTOCOL");
    unsetenv("KAVRO2K_OSDP_SCBK_FILE");
    std::filesystem::remove_all(folder_);
  }

  std::vector<Row> Fields(const std::vector<std::string>& fields) {
    std::string problem;
    std::vector<Row> rows = TsharkFields(trace_, fields, folder_, problem);
    EXPECT_EQ(problem, "");
    return rows;
  }

  ShellRun Show(const std::string& extra = "") {
    return Shell(std::string(KAVRO_PORTS_PATH) + " trace show " + trace_ + " " + extra + " 2>&1");
  }

  std::string Bytes() {
    std::ifstream file(trace_, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  std::string folder_, trace_;
};

// Open, a beep to terminal 1, a message to terminal 2, a poll of terminal 1 with a card
// event, close: at 19200 bit/s, which the simulator's terminals keep.
TEST_F(LibraryTrace, ASessionDecodesFieldByFieldAsSent) {
  SimProcess sim(51, {"--terminals", "1,2", "--speed", "19200"});
  ASSERT_TRUE(sim.started());
  ASSERT_EQ(InicializaCom(51, 19200), K2K_OPENED);
  Block block{};
  ASSERT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_ACCEPTED);
  Block message{};
  const std::string text = "BEM VINDO       ";
  std::copy(text.begin(), text.end(), message.begin());
  std::copy(text.begin(), text.end(), message.begin() + 16);
  message[32] = 3;
  ASSERT_EQ(Envia_Dados(2, message.data(), K2K_CMD_MESSAGE, K2K_CMD_MESSAGE_LENGTH, 0),
            K2K_ACCEPTED);
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  ASSERT_EQ(Recebe_Dados(1, block.data(), K2K_CMD_POLL, 22, 0), K2K_EVENT);
  FinalizaCom();

  std::string problem;
  const KavroSession session = ReadKavroSession(trace_, folder_, K2K_CMD_MESSAGE, problem);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(session.firstComment.rfind(
                "opened " + sim.link() + " (the runtime link) at 19200 bit/s 8N1, Kavro", 0),
            0u)
      << session.firstComment;
  EXPECT_EQ(session.lastComment, "closed");
  for (const std::string& name : session.interfaces) EXPECT_EQ(name, "COM51");
  EXPECT_TRUE(session.everyCheckGood);
  const std::vector<std::pair<int, int>> sent = {
      {1, K2K_CMD_SHORT_BEEP}, {2, K2K_CMD_MESSAGE}, {1, K2K_CMD_POLL}};
  EXPECT_EQ(session.requests, sent);
  EXPECT_EQ(session.dataSent, SpacedHex(message.data(), K2K_CMD_MESSAGE_LENGTH));
  // The event's card number, as the terminal sent it.
  EXPECT_TRUE(std::ranges::any_of(session.repliesData, [](const std::string& data) {
    return data.find("01 02 03 04 05 06 07 08") != std::string::npos;
  }));

  const ShellRun shown = Show();
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("COM51  out  kavro2k  addr 2"), std::string::npos) << shown.out;
}

// A line that damages replies: a damaged reply is traced as the frame it was, its check bad.
TEST_F(LibraryTrace, ADamagedReplyIsTracedWithItsCheckBad) {
  SimProcess sim(52, {"--terminals", "1", "--corrupt", "0.3", "--seed", "5"});
  ASSERT_TRUE(sim.started());
  setenv("KAVRO2K_REPLY_WINDOW_MS", "20", 1);
  const std::int32_t opened = InicializaCom(52, 9600);
  unsetenv("KAVRO2K_REPLY_WINDOW_MS");
  ASSERT_EQ(opened, K2K_OPENED);
  Block block{};
  for (int i = 0; i < 20; ++i) Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0);
  FinalizaCom();
  int bad = 0, badOut = 0;
  for (const Row& row : Fields({"frame.packet_flags_direction", "kavro2k.checksum.status"})) {
    if (row[1] == "0") ++(DirectionOf(row[0]) == "1" ? bad : badOut);
  }
  EXPECT_GT(bad, 0);
  EXPECT_EQ(badOut, 0);
  const ShellRun shown = Show();
  EXPECT_NE(shown.out.find("bad"), std::string::npos) << shown.out;
}

// A line lost in a session: the loss and each reconnect that failed, with its reason.
TEST_F(LibraryTrace, ALostLineAndItsReconnectsAreNotedWithTheirReason) {
  SimProcess sim(55, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  ASSERT_EQ(InicializaCom(55, 9600), K2K_OPENED);
  Block block{};
  ASSERT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_ACCEPTED);
  sim.Kill();
  EXPECT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_COMMUNICATION_FAILURE);
  EXPECT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_COMMUNICATION_FAILURE);
  FinalizaCom();
  const ShellRun shown = Show();
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("event    lost: the device went away or the connection dropped"),
            std::string::npos)
      << shown.out;
  // Its pseudo-terminal gone, or by now another program's: either way no such port.
  EXPECT_NE(shown.out.find("event    not opened again: no such port: "), std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("event    closed"), std::string::npos) << shown.out;
}

// The lasting trace of a COM number (kavro2k-ports trace COMn FILE): the library traces the
// port whenever it opens it, without KAVRO2K_TRACE; a trace file that cannot be made safely
// is not made, the calls work on, and check says why.
TEST_F(LibraryTrace, ALastingTraceIsWrittenAndOneThatCannotBeMadeSafelyIsNot) {
  unsetenv("KAVRO2K_TRACE");
  const std::string config = folder_ + "/config";
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string lasting = folder_ + "/lasting.pcapng";
  const std::string ports = "XDG_CONFIG_HOME=" + config + " " KAVRO_PORTS_PATH;
  ASSERT_EQ(Shell(ports + " trace 56 " + lasting + " 2>&1").code, 0);
  SimProcess sim(56, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  Block block{};
  ASSERT_EQ(InicializaCom(56, 9600), K2K_OPENED);
  EXPECT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_ACCEPTED);
  FinalizaCom();
  trace_ = lasting;
  ShellRun shown = Show();
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("COM56  out  kavro2k  addr 1  short beep (8)"), std::string::npos)
      << shown.out;

  // In a folder others may write: not made, and the port works on untraced.
  const std::string open = folder_ + "/open";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(Shell(ports + " trace 56 " + open + "/t.pcapng 2>&1").code, 0);
  ASSERT_EQ(InicializaCom(56, 9600), K2K_OPENED);
  EXPECT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_ACCEPTED);
  FinalizaCom();
  EXPECT_FALSE(std::filesystem::exists(open + "/t.pcapng"));
  const ShellRun check = Shell(ports + " check 56 2>&1");
  EXPECT_EQ(check.code, 0) << check.out;
  EXPECT_NE(check.out.find("  trace        " + open + "/t.pcapng (not written: its folder " + open +
                           " may be written by others)"),
            std::string::npos)
      << check.out;
  unsetenv("XDG_CONFIG_HOME");
}

// A program killed while it traces leaves a file that reads whole up to its last record.
TEST_F(LibraryTrace, ATraceCutByAKillReadsWhole) {
  SimProcess sim(53, {"--terminals", "1"});
  ASSERT_TRUE(sim.started());
  const pid_t caller = fork();
  if (caller == 0) {
    if (InicializaCom(53, 9600) != K2K_OPENED) _exit(1);
    Block block{};
    for (;;) Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0);
  }
  struct stat info {};
  for (int i = 0; i < 500 && (stat(trace_.c_str(), &info) != 0 || info.st_size < 4000); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(caller, SIGKILL);
  waitpid(caller, nullptr, 0);
  ASSERT_GE(info.st_size, 4000);
  const ShellRun shown = Show();
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_NE(shown.out.find("out  kavro2k  addr 1"), std::string::npos);
  EXPECT_EQ(shown.out.find("damaged"), std::string::npos) << shown.out;
  EXPECT_GT(Fields({"kavro2k.address"}).size(), 10u);
}

// An OSDP secure channel: the key is nowhere in the file, as bytes or as text; with it,
// trace show follows the channel and shows its messages decrypted.
TEST_F(LibraryTrace, AnOsdpSecureChannelHoldsNoKeyAndShowsDecryptedWithIt) {
  const std::string keyFile = folder_ + "/scbk";
  { std::ofstream(keyFile) << kKey << "\n"; }
  chmod(keyFile.c_str(), 0600);
  SimProcess sim(54, {"--osdp", "--scbk-file", keyFile});
  ASSERT_TRUE(sim.started());
  setenv("KAVRO2K_PROTOCOL", "osdp", 1);
  setenv("KAVRO2K_OSDP_SCBK_FILE", keyFile.c_str(), 1);
  ASSERT_EQ(InicializaCom(54, 9600), K2K_OPENED);
  Block block{};
  ASSERT_EQ(Envia_Dados(1, block.data(), K2K_CMD_SHORT_BEEP, 0, 0), K2K_ACCEPTED);
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  for (int i = 0; i < 5 && Recebe_Dados(1, block.data(), K2K_CMD_POLL, 22, 0) != K2K_EVENT; ++i) {
  }
  EXPECT_TRUE(sim.WaitForLines("T1 osdp secure", 1));
  FinalizaCom();

  const std::string bytes = Bytes();
  ASSERT_FALSE(bytes.empty());
  std::string raw;
  for (int i = 0; i < 32; i += 2)
    raw += static_cast<char>(std::stoi(std::string(kKey + i, 2), nullptr, 16));
  std::string lower = kKey;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  EXPECT_EQ(bytes.find(raw), std::string::npos);
  EXPECT_EQ(bytes.find(kKey), std::string::npos);
  EXPECT_EQ(bytes.find(lower), std::string::npos);

  const ShellRun plain = Show();
  EXPECT_EQ(plain.code, 0) << plain.out;
  const ShellRun decrypted =
      Shell("echo " + std::string(kKey) + " | " KAVRO_PORTS_PATH " trace show " + trace_ +
            " --scbk - 2>&1");
  EXPECT_EQ(decrypted.code, 0) << decrypted.out;
  EXPECT_NE(decrypted.out, plain.out);
  EXPECT_NE(plain.out.find("osdp_BUZ (0x6a)  seq 1 SCS_17  data "), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("(encrypted: no key given)"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("(decrypted)"), std::string::npos) << plain.out;
  EXPECT_NE(decrypted.out.find("(secure channel up)"), std::string::npos) << decrypted.out;
  EXPECT_NE(decrypted.out.find("osdp_BUZ (0x6a)  seq 1 SCS_17  data 00 02 02 00 01  (decrypted)"),
            std::string::npos)
      << decrypted.out;
}

}  // namespace
