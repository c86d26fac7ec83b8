// The simulator's input language: one line from standard input or a script.
//
//   card T reader1|reader2 DIGITS [entry|exit]   a card at a reader (1..20 digits)
//   key T DIGITS#  |  key T DIGITS*              a keypad entry ended by # or * (0..20 digits)
//   turnstile T entry|exit                       the turnstile sensor
//   state                                        print every terminal's state
//   silent T on|off                              terminal T stops / starts answering
//   close | open                                 unplug / plug the line
//   wait MS                                      hold this source's next line for MS ms
//   quit                                         end the simulator
//   # comment, blank line                        ignored
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "EventRecord.h"

namespace kavro::sim {

struct NoCommand {};
struct QueueEvent {
  std::uint8_t terminal = 0;
  EventRecord record{};
};
struct ShowState {};
struct SetSilent {
  std::uint8_t terminal = 0;
  bool on = false;
};
struct LineClose {};
struct LineOpen {};
struct WaitFor {
  std::chrono::milliseconds delay{0};
};
struct Quit {};

using InputCommand =
    std::variant<NoCommand, QueueEvent, ShowState, SetSilent, LineClose, LineOpen, WaitFor, Quit>;

struct ParsedLine {
  InputCommand command;
  std::string error;  // empty when the line is good
  bool ok() const { return error.empty(); }
};

ParsedLine ParseInputLine(std::string_view line);

}  // namespace kavro::sim
