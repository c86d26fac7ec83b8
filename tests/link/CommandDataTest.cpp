/*
 * Checks byte by byte how StoreGeneralConfig, StoreInputConfig and Monta_Mensagem fill a command
 * block. Each table row stores into a zeroed block, which is then compared whole with the block
 * expected; ByteMismatch answers with an empty string when they agree. A zeroed start cannot tell
 * a written zero from an untouched byte, so the last test stores over 0xAA instead.
 */
#include "console/link/CommandData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ByteMismatch.h"

namespace {

// The expected block: the listed bytes from offset 0, zeros after.
Global::Buffer Block(std::vector<std::uint8_t> head) {
  // The braces zero the block, which supplies the zeros after the copied bytes. The copy below is
  // unchecked, so head must not be longer than the block.
  Global::Buffer block{};
  std::copy(head.begin(), head.end(), block.begin());
  return block;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct Case {
  std::string name;
  std::function<void(Global::Buffer&)> store;
  Global::Buffer expected;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class CommandDataTest : public testing::TestWithParam<Case> {};

TEST_P(CommandDataTest, LaysOutTheBlock) {
  Global::Buffer block{};
  GetParam().store(block);
  EXPECT_EQ(ByteMismatch(block, GetParam().expected), "");
}

// General settings go to offset 0, to both 4 and 5, to 6 and to 14, each as its low byte: 300
// becomes 300 - 256 = 44. Literals are split after a hex escape when the next character is also a
// hex digit, which the escape would swallow.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandDataTest,
    testing::Values(
        Case{"GeneralConfigDefaults",
             [](Global::Buffer& b) { StoreGeneralConfig(b, {1, 2, 1, 6}); },
             Block({1, 1, 8, 8, 2, 2, 1, 3, 3, 0, 0, 0, 0, 0, 6, 0, 0, 1})},
        Case{"GeneralConfigLowBytes",
             [](Global::Buffer& b) { StoreGeneralConfig(b, {256, 300, -1, 0x1234}); },
             Block({0, 1, 8, 8, 44, 44, 255, 3, 3, 0, 0, 0, 0, 0, 0x34, 0, 0, 1})},
        Case{"InputConfigDefaults",
             [](Global::Buffer& b) { StoreInputConfig(b, {5, 1, 7, 6, 17}); },
             Block({5, 1, 7, 6, 17})},
        Case{"InputConfigLowBytes",
             [](Global::Buffer& b) { StoreInputConfig(b, {20, 2, 8, 0, 288}); },
             Block({20, 2, 8, 0, 32})},
        Case{"TimedMessageDefaults",
             [](Global::Buffer& b) { Monta_Mensagem(b, "     Acceso", "   Denegado", 2); },
             Block(Concat(Bytes("     Acceso        Denegado     "), {2}))},
        Case{"StandardMessageTimeFixed",
             [](Global::Buffer& b) { Monta_Mensagem(b, "Bienvenido", "", 255); },
             Block(Concat(Bytes("Bienvenido                      "), {255}))},
        Case{"EmptyLineWithDateMarker",
             [](Global::Buffer& b) { Monta_Mensagem(b, WithDateMarker(""), "x", 255); },
             Block(Concat(Bytes("\xFE               x               "), {255}))},
        Case{"FullLineWithDateMarkerLosesItsLastCharacter",
             [](Global::Buffer& b) {
               // The marker takes the first of 16 places, so 15 characters fit and the F drops
               // out.
               Monta_Mensagem(b, WithDateMarker("0123456789ABCDEF"), "", 1);
             },
             Block(Concat(Bytes("\xFE" "0123456789ABCDE                "), {1}))},
        Case{"LongerLinesAreCutAt16",
             [](Global::Buffer& b) {
               Monta_Mensagem(b, "0123456789ABCDEFGH", "abcdefghijklmnopqrs", 30);
             },
             Block(Concat(Bytes("0123456789ABCDEFabcdefghijklmnop"), {30}))},
        Case{"TimeAbove255KeepsItsLowByte",
             [](Global::Buffer& b) { Monta_Mensagem(b, "", "", 300); },
             Block(Concat(Bytes(std::string(32, ' ')), {44}))},
        Case{"NegativeTimeKeepsItsLowByte",
             [](Global::Buffer& b) { Monta_Mensagem(b, "", "", -1); },
             Block(Concat(Bytes(std::string(32, ' ')), {255}))},
        Case{"Windows1252BytesPassUnchanged",
             [](Global::Buffer& b) { Monta_Mensagem(b, "Rel\xE9", "Sa\xED" "da", 5); },
             Block(Concat(Bytes("Rel\xE9            Sa\xED" "da           "), {5}))}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CommandData, StoringLeavesTheOtherBytesAsTheyWere) {
  Global::Buffer block;
  block.fill(0xAA);
  Monta_Mensagem(block, "", "", 1);
  // The text fills offsets 0 to 31 and the time 32, so 33 is the first byte past the message.
  EXPECT_EQ(block[33], 0xAA);
  EXPECT_EQ(block[99], 0xAA);

  block.fill(0xAA);
  StoreGeneralConfig(block, {1, 2, 1, 6});
  // Offset 9 lies inside the configuration but is not written; its zero in the table above comes
  // from the zeroed block.
  EXPECT_EQ(block[9], 0xAA);
  EXPECT_EQ(block[18], 0xAA);

  block.fill(0xAA);
  StoreInputConfig(block, {5, 1, 7, 6, 17});
  EXPECT_EQ(block[5], 0xAA);
}

}  // namespace
