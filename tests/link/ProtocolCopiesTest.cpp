// The console sees the library only through kavro2k.h, which names the commands and the
// event record but does not lay out a display message: link/CommandData keeps its own copy
// of that layout, which must say what protocol/ says.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/protocol/DisplayMessage.h"
#include "console/link/CommandData.h"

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

}  // namespace
