// kavro2k against kavro-sim over a pseudo-terminal: every test starts its own simulator
// on its own port, in its own port folder.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr std::int32_t kPoll = 207, kRecordSize = 22;

using Block = std::array<std::uint8_t, 100>;

std::int32_t Send(std::int32_t terminal, std::int32_t command, std::int32_t length = 0) {
  Block block{};
  return Envia_Dados(terminal, block.data(), command, length, 0);
}

// Ends the library's session whatever a test does.
class LibrarySim : public testing::Test {
 protected:
  void TearDown() override { FinalizaCom(); }
  bool Open(SimProcess& sim, int port) {
    return sim.started() && (InicializaCom(port, 9600) & 0xFF) != K2K_OPEN_FAILED;
  }
  // The end of its input ends the simulator cleanly, and its link goes with it.
  static void ExpectCleanEnd(SimProcess& sim) {
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.link())));
  }
};

TEST_F(LibrarySim, AcceptedOnlyWhileTheLinkIsOpen) {
  SimProcess sim(3, {});
  ASSERT_TRUE(sim.started());
  EXPECT_EQ(Send(1, 8), K2K_NOT_INITIALISED);
  ASSERT_TRUE(Open(sim, 3));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(Send(1, 1), K2K_ACCEPTED);
  ASSERT_TRUE(sim.WaitForLines("T1 relay1 2s", 1));
  EXPECT_EQ(sim.Count("T1 beep"), 1u);
  FinalizaCom();
  EXPECT_EQ(Send(1, 8), K2K_NOT_INITIALISED);
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NOT_INITIALISED);
  ExpectCleanEnd(sim);
}

TEST_F(LibrarySim, CommandDataArrivesAsSent) {
  SimProcess sim(4, {});
  ASSERT_TRUE(Open(sim, 4));
  Block message{};
  const std::string text = "     Acceso        Denegado     ";
  std::copy(text.begin(), text.end(), message.begin());
  message[32] = 2;
  EXPECT_EQ(Envia_Dados(1, message.data(), 104, 33, 0), K2K_ACCEPTED);
  Block inputs{5, 1, 7, 6, 17};
  EXPECT_EQ(Envia_Dados(1, inputs.data(), 107, 5, 0), K2K_ACCEPTED);
  ASSERT_TRUE(sim.WaitForLines("T1 inputs 5 1 7 6 17", 1));
  EXPECT_EQ(sim.Count(R"(T1 message "     Acceso     " "   Denegado     " 2s)"), 1u);
  ExpectCleanEnd(sim);
}

TEST_F(LibrarySim, RefusedAndBadArguments) {
  SimProcess sim(5, {});
  ASSERT_TRUE(Open(sim, 5));
  EXPECT_EQ(Send(1, 55, 3), K2K_REFUSED);
  EXPECT_EQ(Send(1, 8, 5), K2K_REFUSED);  // a beep carries no data
  ASSERT_TRUE(sim.WaitForLines("T1 refused 8 len=5", 1));
  Block block{};
  EXPECT_EQ(Envia_Dados(1, nullptr, 8, 0, 0), K2K_BAD_ARGUMENT);
  EXPECT_EQ(Envia_Dados(1, block.data(), 8, 101, 0), K2K_BAD_ARGUMENT);
  EXPECT_EQ(Envia_Dados(1, block.data(), 256, 0, 0), K2K_BAD_ARGUMENT);
  EXPECT_EQ(Envia_Dados(256, block.data(), 8, 0, 0), K2K_BAD_ARGUMENT);
  EXPECT_EQ(Recebe_Dados(1, nullptr, kPoll, kRecordSize, 0), K2K_BAD_ARGUMENT);
  ExpectCleanEnd(sim);
}

TEST_F(LibrarySim, NoResponseFromASilentTerminalOrAnAddressNobodyHas) {
  SimProcess sim(6, {"--terminals", "1,2", "--silent", "2"});
  ASSERT_TRUE(Open(sim, 6));
  EXPECT_EQ(Send(2, 8), K2K_NO_RESPONSE);
  EXPECT_EQ(Send(7, 8), K2K_NO_RESPONSE);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  sim.Send("silent 2 off");
  ASSERT_TRUE(sim.WaitForLines("T2 silent off", 1));
  EXPECT_EQ(Send(2, 8), K2K_ACCEPTED);
  ExpectCleanEnd(sim);
}

struct Fault {
  const char* option;
  std::int32_t result;
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.option;
}

class LibrarySimFault : public LibrarySim, public testing::WithParamInterface<Fault> {};

TEST_P(LibrarySimFault, EveryReplyDamaged) {
  SimProcess sim(7, {GetParam().option, "1"});
  ASSERT_TRUE(Open(sim, 7));
  EXPECT_EQ(Send(1, 8), GetParam().result);
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), GetParam().result);
  EXPECT_EQ(block, Block{});
  ExpectCleanEnd(sim);
}

INSTANTIATE_TEST_SUITE_P(Faults, LibrarySimFault,
                         testing::Values(Fault{"--corrupt", K2K_COMMUNICATION_FAILURE},
                                         Fault{"--cut", K2K_COMMUNICATION_FAILURE},
                                         Fault{"--drop", K2K_NO_RESPONSE}),
                         [](const auto& info) { return std::string(info.param.option + 2); });

TEST_F(LibrarySim, UnpluggedLineFailsUntilReopened) {
  SimProcess sim(8, {});
  ASSERT_TRUE(Open(sim, 8));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  sim.Send("close");
  ASSERT_TRUE(sim.WaitForLines("closed COM8", 1));
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  sim.Send("open");
  ASSERT_TRUE(sim.WaitForLines("serving COM8", 2));
  FinalizaCom();
  ASSERT_TRUE(Open(sim, 8));
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  ExpectCleanEnd(sim);
}

TEST_F(LibrarySim, EventRecordAsTheTerminalSendsIt) {
  SimProcess sim(9, {});
  ASSERT_TRUE(Open(sim, 9));
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  ASSERT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_EVENT);
  Block expected{2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::fill(expected.begin() + 10, expected.begin() + 22, 255);
  EXPECT_EQ(block, expected);  // and nothing written past the 22 bytes
  block = {};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
  EXPECT_EQ(block, Block{});
  ASSERT_TRUE(sim.WaitForLines("T1 event confirmed", 1));
  ExpectCleanEnd(sim);
}

// A noisy line: every event arrives once and in order, and the reply to each is carried out
// once, however often a damaged exchange has to be repeated.
TEST_F(LibrarySim, ThousandEventsThroughANoisyLine) {
  constexpr int kEvents = 1000;
  SimProcess sim(10, {"--corrupt", "0.02", "--cut", "0.02", "--drop", "0.02", "--seed", "7"});
  // The simulator answers at once: a short reply window keeps the lost replies' waits short.
  setenv("KAVRO2K_REPLY_WINDOW_MS", "20", 1);
  const bool opened = Open(sim, 10);
  unsetenv("KAVRO2K_REPLY_WINDOW_MS");
  ASSERT_TRUE(opened);
  std::string lines;
  for (int i = 1; i <= kEvents; ++i) lines += "card 1 reader2 " + std::to_string(i) + " exit\n";
  lines.pop_back();
  sim.Send(lines);
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", kEvents));

  std::vector<int> received;
  int failures = 0;
  for (int attempt = 0; received.size() < kEvents && attempt < 20 * kEvents; ++attempt) {
    Block block{};
    const std::int32_t result = Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0);
    if (result != K2K_EVENT) {
      ASSERT_TRUE(result == K2K_NO_RESPONSE || result == K2K_COMMUNICATION_FAILURE) << result;
      ++failures;
      continue;
    }
    ASSERT_EQ(block[0], 3);
    ASSERT_EQ(block[1], 1);
    int number = 0;
    for (int i = 2; i < 22 && block[i] != 255; ++i) number = number * 10 + block[i];
    received.push_back(number);
    // The reply, repeated until it gets through, as the console does.
    std::int32_t sent = 0;
    for (int tries = 0; sent != K2K_ACCEPTED && tries < 20; ++tries) sent = Send(1, 8);
    ASSERT_EQ(sent, K2K_ACCEPTED);
  }
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) ASSERT_EQ(received[i], i + 1) << "at " << i;
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);

  ASSERT_TRUE(sim.WaitForLines("T1 event confirmed", kEvents));
  EXPECT_EQ(sim.Count("T1 beep"), static_cast<std::size_t>(kEvents));
  EXPECT_EQ(sim.Count("T1 event confirmed"), static_cast<std::size_t>(kEvents));
  EXPECT_GT(sim.Count("T1 fault"), 0u);
  std::cout << "faults " << sim.Count("T1 fault") << ", failed calls " << failures << ", repeats "
            << sim.Count("T1 repeat") << ", resets " << sim.Count("T1 reset") << "\n";
  ExpectCleanEnd(sim);
}

}  // namespace
