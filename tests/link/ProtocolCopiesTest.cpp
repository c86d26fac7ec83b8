// The console sees the library only through kavro2k.h, which names the commands and the
// event record but does not lay out a display message: link/CommandData keeps its own copy
// of that layout, and link/CommandTable its words for each command, which must say what
// protocol/ says.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/protocol/Commands.h"
#include "common/protocol/DisplayMessage.h"
#include "console/link/CommandData.h"
#include "console/link/CommandTable.h"

namespace {

namespace protocol = kavro::protocol;

TEST(ProtocolCopies, MessageLayout) {
  Global::Buffer block{};
  Monta_Mensagem(block, WithDateMarker("x"), "y", protocol::kFixedMessageTime);
  EXPECT_EQ(block[0], protocol::kDateMarker);
  EXPECT_EQ(block[1], 'x');
  EXPECT_EQ(block[protocol::kDisplayColumns], 'y');
  EXPECT_EQ(block[protocol::kMessageTimeByte], protocol::kFixedMessageTime);
  EXPECT_EQ(block[protocol::kMessageLength], 0);
}

// Every command a terminal knows (protocol/Commands.h, which the header's codes are held
// to) is reported under words of its own, one space at their end, and sent with its length.
TEST(ProtocolCopies, EveryCommandHasWordsAndItsLength) {
  for (const protocol::Command& command : protocol::kCommands) {
    if (command.action == protocol::Action::Poll) continue;
    SCOPED_TRACE(static_cast<int>(command.code));
    const CommandInfo info = LookUpCommand(command.code);
    EXPECT_TRUE(info.prefix.ends_with(' ') && !info.prefix.ends_with("  ")) << info.prefix;
    EXPECT_EQ(info.dataLength, command.dataLength);
  }
}

}  // namespace
