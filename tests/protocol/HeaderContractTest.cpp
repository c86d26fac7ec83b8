// kavro2k.h states the protocol's facts for the library's callers; common/protocol/ is what
// the library and the simulator do on the wire. The two are held together here, at compile
// time: a code, a data length or a record offset changed on one side alone breaks the build.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/protocol/Commands.h"
#include "common/protocol/EventRecord.h"
#include "kavro2k.h"

extern "C" int HeaderInC89RecordLength(void);

namespace {

namespace protocol = kavro::protocol;

// The switch below names every code of enum k2k_command: a code added to kavro2k.h alone
// does not build.
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"

// What kavro2k.h says of a command code.
struct InHeader {
  bool listed = false;  // enum k2k_command names it
  bool poll = false;    // it is Recebe_Dados's, with no length of its own
  int length = 0;       // enum k2k_command_length's, for the others
};

constexpr InHeader Command(int length) {
  return {true, false, length};
}

constexpr InHeader HeaderSays(std::uint8_t code) {
  switch (static_cast<k2k_command>(code)) {
    case K2K_CMD_RELAY1_TIMED:
      return Command(K2K_CMD_RELAY1_TIMED_LENGTH);
    case K2K_CMD_RELAY2_TIMED:
      return Command(K2K_CMD_RELAY2_TIMED_LENGTH);
    case K2K_CMD_RELAY1_ON:
      return Command(K2K_CMD_RELAY1_ON_LENGTH);
    case K2K_CMD_RELAY2_ON:
      return Command(K2K_CMD_RELAY2_ON_LENGTH);
    case K2K_CMD_RELAY1_OFF:
      return Command(K2K_CMD_RELAY1_OFF_LENGTH);
    case K2K_CMD_RELAY2_OFF:
      return Command(K2K_CMD_RELAY2_OFF_LENGTH);
    case K2K_CMD_SHORT_BEEP:
      return Command(K2K_CMD_SHORT_BEEP_LENGTH);
    case K2K_CMD_LONG_BEEP:
      return Command(K2K_CMD_LONG_BEEP_LENGTH);
    case K2K_CMD_RELEASE_EXIT:
      return Command(K2K_CMD_RELEASE_EXIT_LENGTH);
    case K2K_CMD_RELEASE_ENTRY:
      return Command(K2K_CMD_RELEASE_ENTRY_LENGTH);
    case K2K_CMD_GENERAL_CONFIG:
      return Command(K2K_CMD_GENERAL_CONFIG_LENGTH);
    case K2K_CMD_MESSAGE:
      return Command(K2K_CMD_MESSAGE_LENGTH);
    case K2K_CMD_INPUT_CONFIG:
      return Command(K2K_CMD_INPUT_CONFIG_LENGTH);
    case K2K_CMD_POLL:
      return {true, true, 0};
  }
  return {};
}

// The header and the protocol's table agree on `code`: both list it or neither does, and a
// listed code is the poll on both sides or carries the same length on both.
constexpr bool Agree(std::uint8_t code) {
  const InHeader header = HeaderSays(code);
  for (const protocol::Command& row : protocol::kCommands) {
    if (row.code != code) continue;
    if (!header.listed) return false;
    if (header.poll) return row.action == protocol::Action::Poll;
    return row.action != protocol::Action::Poll && row.dataLength == header.length;
  }
  return !header.listed;
}

constexpr bool AgreeOnEveryCode() {
  for (int code = 0; code < 256; ++code) {
    if (!Agree(static_cast<std::uint8_t>(code))) return false;
  }
  return true;
}
static_assert(AgreeOnEveryCode(),
              "kavro2k.h's command codes and lengths are not protocol/Commands.h's");
static_assert(protocol::kPollCommand == K2K_CMD_POLL);

static_assert(protocol::kEventSourceByte == K2K_RECORD_SOURCE);
static_assert(protocol::kEventKindByte == K2K_RECORD_KIND);
static_assert(protocol::kFirstDigitSlot == K2K_RECORD_FIRST_DIGIT);
static_assert(protocol::kDigitSlots == K2K_RECORD_DIGITS);
static_assert(protocol::kEventRecordSize == K2K_RECORD_LENGTH);
static_assert(protocol::kEmptySlot == K2K_RECORD_EMPTY_SLOT);

constexpr int Value(protocol::EventSource source) {
  return static_cast<int>(source);
}
constexpr int Value(protocol::EventKind kind) {
  return static_cast<int>(kind);
}
static_assert(Value(protocol::EventSource::Keypad) == K2K_SOURCE_KEYPAD);
static_assert(Value(protocol::EventSource::Reader1) == K2K_SOURCE_READER1);
static_assert(Value(protocol::EventSource::Reader2) == K2K_SOURCE_READER2);
static_assert(Value(protocol::EventSource::Turnstile) == K2K_SOURCE_TURNSTILE);
static_assert(Value(protocol::EventKind::Entry) == K2K_KIND_ENTRY);
static_assert(Value(protocol::EventKind::Exit) == K2K_KIND_EXIT);
static_assert(Value(protocol::EventKind::Hash) == K2K_KIND_HASH);
static_assert(Value(protocol::EventKind::Star) == K2K_KIND_STAR);

// A C89 caller (HeaderInC89.c, compiled -std=c89 -pedantic-errors) sizes its block by the
// header's names as the protocol lays the record out.
TEST(HeaderContract, CallerInC89SeesTheRecordLength) {
  EXPECT_EQ(HeaderInC89RecordLength(), static_cast<int>(protocol::kEventRecordSize));
}

}  // namespace
