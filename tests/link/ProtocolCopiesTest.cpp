// The console sees the library only through kavro2k.h, so link/ keeps its own copies of
// the protocol's facts. Each copy must say what protocol/ says.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/protocol/Commands.h"
#include "common/protocol/DisplayMessage.h"
#include "common/protocol/EventRecord.h"
#include "console/link/CommandData.h"
#include "console/link/CommandTable.h"
#include "console/link/EventRecordLayout.h"

namespace {

namespace protocol = kavro::protocol;

TEST(ProtocolCopies, EveryCodeHasTheProtocolsDataLength) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const CommandInfo console = LookUpCommand(static_cast<std::uint8_t>(code));
    const protocol::Command* command = protocol::FindCommand(static_cast<std::uint8_t>(code));
    if (command == nullptr) {
      EXPECT_EQ(console.dataLength, 0);
      EXPECT_TRUE(console.prefix.empty());
      continue;
    }
    SCOPED_TRACE(command->name);
    EXPECT_EQ(console.dataLength, command->dataLength);
    // The poll is Recebe_Dados: the console never sends it as a command.
    EXPECT_EQ(console.prefix.empty(), command->action == protocol::Action::Poll);
  }
}

TEST(ProtocolCopies, NamedCodesAreTheProtocolsCommands) {
  struct Named {
    std::uint8_t code;
    protocol::Action action;
  };
  for (const Named named : {Named{command::kRelay1Timed, protocol::Action::RelayTimed},
                            Named{command::kRelay2Timed, protocol::Action::RelayTimed},
                            Named{command::kShortBeep, protocol::Action::ShortBeep},
                            Named{command::kGeneralConfig, protocol::Action::GeneralConfig},
                            Named{command::kMessage, protocol::Action::Message},
                            Named{command::kInputConfig, protocol::Action::InputConfig},
                            Named{command::kPoll, protocol::Action::Poll}}) {
    SCOPED_TRACE(static_cast<int>(named.code));
    const protocol::Command* command = protocol::FindCommand(named.code);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->action, named.action);
  }
  EXPECT_EQ(protocol::FindCommand(command::kRelay1Timed)->relay, 0);
  EXPECT_EQ(protocol::FindCommand(command::kRelay2Timed)->relay, 1);
}

TEST(ProtocolCopies, EventRecordLayout) {
  EXPECT_EQ(event_record::kSource, protocol::kEventSourceByte);
  EXPECT_EQ(event_record::kKind, protocol::kEventKindByte);
  EXPECT_EQ(event_record::kFirstSlot, protocol::kFirstDigitSlot);
  EXPECT_EQ(event_record::kSlotCount, protocol::kDigitSlots);
  EXPECT_EQ(event_record::kLength, protocol::kEventRecordSize);
  EXPECT_EQ(event_record::kEmptySlot, protocol::kEmptySlot);
}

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
