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

// The protocol's command `code` carries `length` bytes of data, and is not the poll.
constexpr bool Carries(int code, int length) {
  const protocol::Command* command = protocol::FindCommand(static_cast<std::uint8_t>(code));
  return command != nullptr && command->dataLength == length &&
         command->action != protocol::Action::Poll;
}

// GCC's null sanitizer turns the table lookup's pointer comparisons into non-constant
// expressions, so the sanitizer build leaves these to the plain build.
#ifndef __SANITIZE_ADDRESS__
static_assert(Carries(K2K_CMD_RELAY1_TIMED, K2K_CMD_RELAY1_TIMED_LENGTH));
static_assert(Carries(K2K_CMD_RELAY2_TIMED, K2K_CMD_RELAY2_TIMED_LENGTH));
static_assert(Carries(K2K_CMD_RELAY1_ON, K2K_CMD_RELAY1_ON_LENGTH));
static_assert(Carries(K2K_CMD_RELAY2_ON, K2K_CMD_RELAY2_ON_LENGTH));
static_assert(Carries(K2K_CMD_RELAY1_OFF, K2K_CMD_RELAY1_OFF_LENGTH));
static_assert(Carries(K2K_CMD_RELAY2_OFF, K2K_CMD_RELAY2_OFF_LENGTH));
static_assert(Carries(K2K_CMD_SHORT_BEEP, K2K_CMD_SHORT_BEEP_LENGTH));
static_assert(Carries(K2K_CMD_LONG_BEEP, K2K_CMD_LONG_BEEP_LENGTH));
static_assert(Carries(K2K_CMD_RELEASE_EXIT, K2K_CMD_RELEASE_EXIT_LENGTH));
static_assert(Carries(K2K_CMD_RELEASE_ENTRY, K2K_CMD_RELEASE_ENTRY_LENGTH));
static_assert(Carries(K2K_CMD_GENERAL_CONFIG, K2K_CMD_GENERAL_CONFIG_LENGTH));
static_assert(Carries(K2K_CMD_MESSAGE, K2K_CMD_MESSAGE_LENGTH));
static_assert(Carries(K2K_CMD_INPUT_CONFIG, K2K_CMD_INPUT_CONFIG_LENGTH));
#endif
static_assert(protocol::kPollCommand == K2K_CMD_POLL);
// No row of the table goes unnamed: the thirteen commands above and the poll.
static_assert(protocol::kCommands.size() == 13 + 1,
              "a command of protocol/Commands.h has no code and length in kavro2k.h");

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
