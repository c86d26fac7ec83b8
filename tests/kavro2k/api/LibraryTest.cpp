#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "LibraryFixture.h"

namespace kavro::test {
namespace {

using protocol::Frame;

const EventRecord kCardAtReader1{2,   0,   1,   2,   3,   4,   5,   6,   7,   8,   255,
                                 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

std::vector<std::uint8_t> Codes(const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> codes;
  for (const Frame& f : frames) codes.push_back(f.isReset() ? 0xFF : f.code);
  return codes;
}

TEST_F(LibraryTest, CommandAcceptedCarriesItsData) {
  for (std::size_t i = 0; i < 50; ++i) block_[i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_EQ(Send(2, 100, 50), 31);
  EXPECT_EQ(Send(2, 8), 31);
  const auto done = terminal_->CarriedOut();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].code, 100);
  ASSERT_EQ(done[0].length, 50);
  EXPECT_TRUE(std::equal(done[0].data.begin(), done[0].data.begin() + 50, block_.begin()));
  EXPECT_EQ(done[1].code, 8);
  // The first call put the address in step; the sequence bit then alternates.
  const auto received = terminal_->Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_TRUE(received[0].isReset());
  EXPECT_FALSE(received[1].sequence());
  EXPECT_TRUE(received[2].sequence());
}

TEST_F(LibraryTest, OnlyTheLowByteOfTheTerminalIsUsed) {
  EXPECT_EQ(Send(0x7102, 1), 31);
  ASSERT_EQ(terminal_->CarriedOut().size(), 1u);
  EXPECT_EQ(terminal_->CarriedOut()[0].address, 2);
}

TEST_F(LibraryTest, RefusedCommandIs32) {
  EXPECT_EQ(Send(1, 77), 32);      // unknown command
  EXPECT_EQ(Send(1, 107, 4), 32);  // wrong data length
  EXPECT_EQ(Send(1, 107, 5), 31);
}

TEST_F(LibraryTest, NoResponseIs21) {
  EXPECT_EQ(Send(9, 8), 21);  // nobody has address 9
  EXPECT_EQ(Poll(9), 21);
  terminal_->InjectFault(Fault::Silent, 10);
  EXPECT_EQ(Send(1, 8), 21);
  EXPECT_EQ(Poll(1), 21);
}

TEST_F(LibraryTest, EventRecordThenNoEvent) {
  block_.fill(0);
  EXPECT_EQ(Poll(2), 41);
  terminal_->QueueEvent(2, kCardAtReader1);
  EXPECT_EQ(Poll(2), 40);
  EXPECT_TRUE(std::equal(kCardAtReader1.begin(), kCardAtReader1.end(), block_.begin()));
  EXPECT_TRUE(std::all_of(block_.begin() + 22, block_.end(), [](auto b) { return b == 0; }));
  block_.fill(0);
  EXPECT_EQ(Poll(2), 41);
  EXPECT_TRUE(std::all_of(block_.begin(), block_.end(), [](auto b) { return b == 0; }));
}

TEST_F(LibraryTest, EventRecordCutToTheLengthAsked) {
  terminal_->QueueEvent(2, kCardAtReader1);
  block_.fill(0xCC);
  EXPECT_EQ(Recebe_Dados(2, block_.data(), 207, 5, 0), 40);
  EXPECT_TRUE(std::equal(kCardAtReader1.begin(), kCardAtReader1.begin() + 5, block_.begin()));
  EXPECT_TRUE(std::all_of(block_.begin() + 5, block_.end(), [](auto b) { return b == 0xCC; }));
}

TEST_F(LibraryTest, PollWithAnUnknownCodeIsRefused) {
  EXPECT_EQ(Recebe_Dados(2, block_.data(), 99, 22, 0), 32);
}

// A reply that is bad in some way fails the call with 33; the console's
// retry then goes with the same sequence bit, gets the stored reply, and the
// terminal carries the command out once only.
// A lost reply (Silent) is the same story with 21.
struct FaultCase {
  Fault fault;
  std::int32_t result;
};

class BadReply : public LibraryTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BadReply, FailsAndTheRetryIsNotCarriedOutTwice) {
  EXPECT_EQ(Send(1, 8), 31);  // in step
  terminal_->InjectFault(GetParam().fault);
  EXPECT_EQ(Send(1, 2), GetParam().result);
  EXPECT_EQ(Send(1, 2), 31);
  EXPECT_EQ(Codes(terminal_->CarriedOut()), (std::vector<std::uint8_t>{8, 2}));
  const auto received = terminal_->Received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[2], received[3]);  // the same bytes, sequence bit included
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadReply,
    ::testing::Values(FaultCase{Fault::CorruptCrc, 33}, FaultCase{Fault::Cut, 33},
                      FaultCase{Fault::WrongAddress, 33}, FaultCase{Fault::WrongSequence, 33},
                      FaultCase{Fault::WrongKind, 33}, FaultCase{Fault::Garbage, 33},
                      FaultCase{Fault::Silent, 21}));

// A reply that comes too late for its own call arrives while the library
// waits for the next call's answer. It is passed over, and the next call gets
// its own answer.
TEST_F(LibraryTest, LateReplyToAnEarlierCommandDoesNotFailTheNextCall) {
  EXPECT_EQ(Send(1, 8), 31);
  terminal_->InjectFault(Fault::Late);
  EXPECT_EQ(Send(1, 2), 21);
  EXPECT_EQ(Send(1, 1), 31);  // a RESET first, its ACK behind the late one
  EXPECT_EQ(Send(1, 8), 31);
  EXPECT_EQ(Codes(terminal_->CarriedOut()), (std::vector<std::uint8_t>{8, 2, 1, 8}));
}

TEST_F(LibraryTest, LateReplyFromAnotherAddressIsPassedOver) {
  EXPECT_EQ(Send(1, 8), 31);
  EXPECT_EQ(Send(2, 8), 31);
  terminal_->InjectFault(Fault::Late);
  EXPECT_EQ(Send(2, 2), 21);
  EXPECT_EQ(Send(1, 1), 31);
  const auto received = terminal_->Received();
  ASSERT_EQ(received.size(), 6u);  // two RESETs at the start, none since
  EXPECT_EQ(received.back().code, 1);
  EXPECT_EQ(received.back().address, 1);
}

TEST_F(LibraryTest, LateEventReplyIsPassedOverAndTheEventKept) {
  terminal_->QueueEvent(2, kCardAtReader1);
  terminal_->InjectFault(Fault::Late);
  EXPECT_EQ(Poll(2), 21);
  EXPECT_EQ(Send(2, 8), 31);  // the late EVENT comes in while this one's RESET waits
  block_.fill(0);
  EXPECT_EQ(Poll(2), 40);
  EXPECT_TRUE(std::equal(kCardAtReader1.begin(), kCardAtReader1.end(), block_.begin()));
  EXPECT_EQ(Poll(2), 41);
}

// A damaged frame on the line ahead of the answer does not spoil the answer.
class DamageBeforeReply : public LibraryTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(DamageBeforeReply, TheAnswerIsTaken) {
  EXPECT_EQ(Send(1, 8), 31);
  terminal_->InjectFault(GetParam());
  EXPECT_EQ(Send(1, 2), 31);
  EXPECT_EQ(terminal_->Received().size(), 3u);  // RESET, 8, 2: no repeat was needed
}

INSTANTIATE_TEST_SUITE_P(Faults, DamageBeforeReply,
                         ::testing::Values(Fault::CorruptBefore, Fault::CutBefore));

TEST_F(LibraryTest, BadEventReplyIs33AndTheEventIsNotLost) {
  terminal_->QueueEvent(2, kCardAtReader1);
  for (Fault fault : {Fault::CorruptCrc, Fault::Cut, Fault::WrongKind}) {
    terminal_->InjectFault(fault);
    EXPECT_NE(Poll(2), 40);
  }
  EXPECT_EQ(Poll(2), 40);
  EXPECT_EQ(block_[2], 1);
  EXPECT_EQ(Poll(2), 41);
}

TEST_F(LibraryTest, LostEventReplyIsDeliveredAgainOnTheRepeatedPoll) {
  terminal_->QueueEvent(2, kCardAtReader1);
  terminal_->InjectFault(Fault::Silent);
  EXPECT_EQ(Poll(2), 21);
  block_.fill(0);
  EXPECT_EQ(Poll(2), 40);
  EXPECT_TRUE(std::equal(kCardAtReader1.begin(), kCardAtReader1.end(), block_.begin()));
  EXPECT_EQ(Poll(2), 41);  // the next poll confirms the delivery
}

TEST_F(LibraryTest, LostEventReplyThenAnotherCommandKeepsTheEvent) {
  terminal_->QueueEvent(2, kCardAtReader1);
  terminal_->InjectFault(Fault::Silent);
  EXPECT_EQ(Poll(2), 21);
  // A different request: the library puts the address back in step first,
  // so the terminal keeps the event it could not know was received.
  EXPECT_EQ(Send(2, 8), 31);
  EXPECT_EQ(Poll(2), 40);
  EXPECT_EQ(block_[0], 2);
  EXPECT_EQ(Poll(2), 41);
}

TEST_F(LibraryTest, EachAddressKeepsItsOwnSequence) {
  EXPECT_EQ(Send(1, 8), 31);
  EXPECT_EQ(Send(2, 8), 31);
  EXPECT_EQ(Send(1, 8), 31);
  EXPECT_EQ(Send(2, 8), 31);
  EXPECT_EQ(terminal_->CarriedOut().size(), 4u);
  const auto received = terminal_->Received();
  ASSERT_EQ(received.size(), 6u);  // a RESET for each address, then four commands
  EXPECT_EQ(std::count_if(received.begin(), received.end(), [](auto& f) { return f.isReset(); }),
            2);
}

TEST_F(LibraryTest, ReinitialisingPutsEveryAddressBackInStep) {
  EXPECT_EQ(Send(1, 8), 31);
  ASSERT_EQ(InicializaCom(kPort, kSpeed) & 0xFF, 1);  // the old port is closed first
  EXPECT_EQ(Send(1, 8), 31);
  const auto received = terminal_->Received();
  ASSERT_EQ(received.size(), 4u);
  EXPECT_TRUE(received[2].isReset());
  EXPECT_EQ(terminal_->CarriedOut().size(), 2u);
}

TEST_F(LibraryTest, NotInitialisedIs1) {
  FinalizaCom();
  FinalizaCom();  // twice is harmless
  EXPECT_EQ(Send(1, 8), 1);
  EXPECT_EQ(Poll(1), 1);
  EXPECT_TRUE(terminal_->Received().empty());
}

TEST(LibraryWithoutPort, NotInitialisedIs1BeforeInicializaCom) {
  FinalizaCom();
  std::array<std::uint8_t, 100> block{};
  EXPECT_EQ(Envia_Dados(1, block.data(), 8, 0, 0), 1);
  EXPECT_EQ(Recebe_Dados(1, block.data(), 207, 22, 0), 1);
}

TEST_F(LibraryTest, DeviceGoneIs33AndComesBack) {
  EXPECT_EQ(Send(1, 8), 31);
  terminal_->Vanish();
  EXPECT_EQ(Send(1, 8), 33);
  EXPECT_EQ(Poll(1), 33);  // still gone: the reopen fails at once
  EXPECT_EQ(Send(1, 8), 33);

  // The device comes back under the same name: commands work without reopening, and
  // the beep is carried out once.
  terminal_.reset();
  terminal_ = std::make_unique<FakeTerminal>(folder_, kPort, std::set<std::uint8_t>{1});
  EXPECT_EQ(Send(1, 8), 31);
  EXPECT_EQ(terminal_->CarriedOut().size(), 1u);

  terminal_->Vanish();
  EXPECT_EQ(Send(1, 8), 33);
  terminal_.reset();
  terminal_ = std::make_unique<FakeTerminal>(folder_, kPort, std::set<std::uint8_t>{1});
  EXPECT_EQ(InicializaCom(kPort, kSpeed) & 0xFF, 1);
  EXPECT_EQ(Send(1, 8), 31);
}

TEST_F(LibraryTest, MissingPortAndBadSpeedFailToOpen) {
  // No COM200 link, and no /dev/ttyS199.
  EXPECT_EQ(InicializaCom(200, kSpeed), 0);
  EXPECT_EQ(Send(1, 8), 1);  // the failed open left nothing open
  for (std::int32_t speed : {0, -9600, 110, 9601, 14401, 56000, 230400}) {
    EXPECT_EQ(InicializaCom(kPort, speed), 0) << speed;
  }
  for (std::int32_t port : {0, -1, 256}) EXPECT_EQ(InicializaCom(port, kSpeed), 0) << port;
  for (std::int32_t speed :
       {300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200}) {
    EXPECT_EQ(InicializaCom(kPort, speed) & 0xFF, 1) << speed;
  }
}

// The line's settings come from the environment; a value out of range keeps the
// port closed rather than running the line on a setting nobody asked for.
TEST_F(LibraryTest, LineSettingsFromTheEnvironment) {
  struct Setting {
    const char* name;
    const char* value;
    std::int32_t opened;
  };
  const Setting settings[] = {
      {"KAVRO2K_REPLY_WINDOW_MS", "400", 1},
      {"KAVRO2K_REPLY_WINDOW_MS", "0", 0},
      {"KAVRO2K_REPLY_WINDOW_MS", "10001", 0},
      {"KAVRO2K_REPLY_WINDOW_MS", "15x", 0},
      {"KAVRO2K_REPLY_WINDOW_MS", "", 0},
      {"KAVRO2K_QUIET_MS", "5", 1},
      {"KAVRO2K_QUIET_MS", "-1", 0},
      {"KAVRO2K_QUIET_MS", "1001", 0},
      {"KAVRO2K_DIRECTION", "adapter", 1},
      {"KAVRO2K_DIRECTION", "RTS", 0},
      // A pseudo-terminal has no RTS to switch the line with.
      {"KAVRO2K_DIRECTION", "rts", 0},
  };
  for (const Setting& setting : settings) {
    setenv(setting.name, setting.value, 1);
    EXPECT_EQ(InicializaCom(kPort, kSpeed) & 0xFF, setting.opened)
        << setting.name << "=" << setting.value;
    // Open, the line works; refused, nothing is open.
    EXPECT_EQ(Send(1, 8), setting.opened == 1 ? 31 : 1) << setting.name << "=" << setting.value;
    unsetenv(setting.name);
  }
}

TEST_F(LibraryTest, DanglingLinkIsAMissingPort) {
  FinalizaCom();
  terminal_->Vanish();
  EXPECT_EQ(InicializaCom(kPort, kSpeed), 0);
}

TEST_F(LibraryTest, BusyPortFailsToOpen) {
  FinalizaCom();
  // Another holder of the line; flock stops us even as root.
  const int other = open(terminal_->LinkPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(InicializaCom(kPort, kSpeed), 0);
  close(other);
  EXPECT_EQ(InicializaCom(kPort, kSpeed) & 0xFF, 1);
}

TEST_F(LibraryTest, OpenPortIsHeldExclusively) {
  const int other = open(terminal_->LinkPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other >= 0) {  // root passes TIOCEXCL; the lock still stops it
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
  } else {
    EXPECT_EQ(errno, EBUSY);
  }
}

}  // namespace
}  // namespace kavro::test
