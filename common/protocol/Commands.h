// The requests a terminal knows: the one table of command codes, their names, the data
// length each carries and what each does. A request whose code is not here, or whose length
// is not the command's, is refused (NAK).
//
// A new command needs:
//  1. the header: a code in kavro2k.h's enum k2k_command and its length in
//     enum k2k_command_length (tests/protocol/HeaderContractTest.cpp holds them to this table
//     and names every code, so a code there alone does not build);
//  2. a row in kCommands below, with a new Action if it does something no command does yet;
//  3. its OSDP mapping: what the OSDP panel (kavro2k/src/osdp/) sends a reader for the
//     Action, or OnReader::Refused;
//  4. the simulator: what a terminal does for the Action (sim/Terminal.cpp, CarryOutCommand);
//  5. kavro2k/PROTOCOL.md: the OSDP section's table of the four calls, and the data's layout
//     if it carries any;
//  6. the console: its words and length (console/link/CommandTable.cpp, which names every
//     code of the header) and, if the operator sends it, a button on console/window/frmMain.ui
//     with its handler.
// A code in the header without 2 or 6 does not build. A new Action does not build (with
// warnings as errors, as scripts/test builds) until 3 and 4 handle it: their switches name
// every Action, with no default.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavro::protocol {

// What a request makes the terminal do.
enum class Action : std::uint8_t {
  RelayTimed,  // the relay on for the configured time
  RelayOn,     // the relay on until turned off
  RelayOff,    // the relay off
  ShortBeep,
  LongBeep,
  ReleaseExit,    // the turnstile lets one person out
  ReleaseEntry,   // the turnstile lets one person in
  GeneralConfig,  // mode, relay time, reader type, bar-code digits
  Message,        // two display lines and how long they stay (DisplayMessage.h)
  InputConfig,    // keypad digits, echo, enabled inputs, keypad time, cursor
  Poll,           // the next event (EventRecord.h)
};

// What the library does with the command sent (Envia_Dados) to an OSDP reader.
enum class OnReader : std::uint8_t {
  Mapped,   // carried out with the reader's own commands, or kept by the library
  Refused,  // the reader has no such thing (the poll is Recebe_Dados): the call is refused
};

struct Command {
  std::uint8_t code;
  std::string_view name;
  std::uint8_t dataLength;
  Action action;
  std::uint8_t relay;  // 0 or 1 for the relay actions, else 0
  OnReader onReader;
};

inline constexpr std::uint8_t kPollCommand = 207;

// clang-format off
inline constexpr std::array kCommands = {
  //      code  name                     length  action                 relay  on a reader
  Command{1,    "relay 1, timed",        0,      Action::RelayTimed,    0,     OnReader::Mapped},
  Command{2,    "relay 2, timed",        0,      Action::RelayTimed,    1,     OnReader::Mapped},
  Command{4,    "relay 1 on",            0,      Action::RelayOn,       0,     OnReader::Mapped},
  Command{5,    "relay 2 on",            0,      Action::RelayOn,       1,     OnReader::Mapped},
  Command{6,    "relay 1 off",           0,      Action::RelayOff,      0,     OnReader::Mapped},
  Command{7,    "relay 2 off",           0,      Action::RelayOff,      1,     OnReader::Mapped},
  Command{8,    "short beep",            0,      Action::ShortBeep,     0,     OnReader::Mapped},
  Command{9,    "long beep",             0,      Action::LongBeep,      0,     OnReader::Mapped},
  Command{12,   "release exit",          0,      Action::ReleaseExit,   0,     OnReader::Refused},
  Command{13,   "release entry",         0,      Action::ReleaseEntry,  0,     OnReader::Refused},
  Command{100,  "general configuration", 50,     Action::GeneralConfig, 0,     OnReader::Mapped},
  Command{104,  "display message",       33,     Action::Message,       0,     OnReader::Mapped},
  Command{107,  "input configuration",   5,      Action::InputConfig,   0,     OnReader::Mapped},
  Command{kPollCommand, "poll",          0,      Action::Poll,          0,     OnReader::Refused},
};
// clang-format on

constexpr bool CodesAreUnique() {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    for (std::size_t j = i + 1; j < kCommands.size(); ++j) {
      if (kCommands[i].code == kCommands[j].code) return false;
    }
  }
  return true;
}
static_assert(CodesAreUnique(), "two rows of kCommands have the same code");

// The row of `code`; null for a code no terminal knows.
constexpr const Command* FindCommand(std::uint8_t code) {
  for (const Command& command : kCommands) {
    if (command.code == code) return &command;
  }
  return nullptr;
}

// The data length of the commands that do `action` (all of them carry the same).
constexpr std::size_t DataLength(Action action) {
  for (const Command& command : kCommands) {
    if (command.action == action) return command.dataLength;
  }
  return 0;
}

inline constexpr std::size_t kGeneralConfigLength = DataLength(Action::GeneralConfig);
inline constexpr std::size_t kMessageLength = DataLength(Action::Message);
inline constexpr std::size_t kInputConfigLength = DataLength(Action::InputConfig);

}  // namespace kavro::protocol
