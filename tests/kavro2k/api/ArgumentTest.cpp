#include <algorithm>
#include <vector>

#include "LibraryFixture.h"

namespace kavro::test {
namespace {

// The 100-byte block sits between two guard regions; nothing may touch them.
struct GuardedBlock {
  static constexpr std::size_t kGuard = 64;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kGuard + 100 + kGuard, 0xCC);
  std::uint8_t* block() { return bytes.data() + kGuard; }
  bool GuardsIntact() const {
    return std::all_of(bytes.begin(), bytes.begin() + kGuard, [](auto b) { return b == 0xCC; }) &&
           std::all_of(bytes.end() - kGuard, bytes.end(), [](auto b) { return b == 0xCC; });
  }
  bool Untouched() const {
    return std::all_of(bytes.begin(), bytes.end(), [](auto b) { return b == 0xCC; });
  }
};

struct BadArguments {
  const char* name;
  std::int32_t terminal;
  bool nullBlock;
  std::int32_t command;
  std::int32_t length;
};

void PrintTo(const BadArguments& c, std::ostream* os) {
  *os << c.name;
}

class BadArgument : public LibraryTest, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(BadArgument, Is2AndTouchesNothing) {
  const BadArguments& c = GetParam();
  GuardedBlock guarded;
  std::uint8_t* block = c.nullBlock ? nullptr : guarded.block();
  terminal_->QueueEvent(1, EventRecord{2, 0, 1});
  EXPECT_EQ(Envia_Dados(c.terminal, block, c.command, c.length, 0), 2);
  EXPECT_EQ(Recebe_Dados(c.terminal, block, c.command, c.length, 0), 2);
  EXPECT_TRUE(guarded.Untouched());
  EXPECT_TRUE(terminal_->Received().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArgument,
                         ::testing::Values(BadArguments{"NullBlock", 1, true, 8, 0},
                                           BadArguments{"LengthNegative", 1, false, 8, -1},
                                           BadArguments{"Length101", 1, false, 8, 101},
                                           BadArguments{"LengthHuge", 1, false, 8, 0x7FFFFFFF},
                                           BadArguments{"CommandNegative", 1, false, -1, 0},
                                           BadArguments{"Command256", 1, false, 256, 0},
                                           BadArguments{"TerminalZero", 0, false, 8, 0},
                                           BadArguments{"TerminalLowByteZero", 0x100, false, 8, 0},
                                           BadArguments{"TerminalNegativeLowByteZero", -256, false,
                                                        8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryTest, BadArgumentsAre2EvenWhenNotInitialised) {
  FinalizaCom();
  EXPECT_EQ(Envia_Dados(1, nullptr, 8, 0, 0), 2);
  EXPECT_EQ(Recebe_Dados(1, block_.data(), 207, 101, 0), 2);
}

TEST_F(LibraryTest, FullLengthBlockIsReadAndWrittenWithinItsGuards) {
  GuardedBlock guarded;
  std::fill_n(guarded.block(), 100, 0);
  EXPECT_EQ(Envia_Dados(1, guarded.block(), 100, 100, 0), 32);  // 100 is not command 100's length
  terminal_->QueueEvent(1, EventRecord{4, 1});
  EXPECT_EQ(Recebe_Dados(1, guarded.block(), 207, 100, 0), 40);
  EXPECT_EQ(guarded.block()[0], 4);
  EXPECT_TRUE(guarded.GuardsIntact());
  const auto received = terminal_->Received();
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(received[1].length, 100);
}

TEST_F(LibraryTest, ExactHundredByteAllocationIsNotOverrun) {
  // Under AddressSanitizer any access past the 100 bytes stops the test.
  auto block = std::make_unique<std::uint8_t[]>(100);
  EXPECT_EQ(Envia_Dados(1, block.get(), 100, 100, 0), 32);
  terminal_->QueueEvent(1, EventRecord{1, 35, 4, 2});
  EXPECT_EQ(Recebe_Dados(1, block.get(), 207, 100, 0), 40);
  EXPECT_EQ(block[1], 35);
}

}  // namespace
}  // namespace kavro::test
