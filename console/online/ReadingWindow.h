// What online reading needs from the window: a place to show each step of a
// tick, the page values the automatic reply sends, and the one routine that
// sends a command and reports it. The window implements it; nothing here
// knows a widget.
#pragma once

#include <cstdint>
#include <string>

#include "console/link/CommandData.h"
#include "console/link/Global.h"

class ReadingWindow {
 public:
  virtual ~ReadingWindow() = default;

  // The poll's answer code on the status line, visible at once and in the
  // line's present colour.
  virtual void ShowPollResult(std::int32_t result) = 0;
  // An event: its source label (kind included) and its digits, which also
  // go to the clipboard. Windows-1252.
  virtual void ShowEvent(const std::string& source, const std::string& digits) = 0;

  // The timed message as its fields stand. A time that is not an integer
  // raises the conversion error, which ends the tick.
  virtual MessageFields TimedMessageFields() = 0;
  // The input configuration as its page shows it.
  virtual InputConfig InputConfigFields() = 0;

  // Envia_Comando: sends under the wait cursor and reports on the status line.
  virtual void Send(std::uint8_t terminal, std::uint8_t command, const Global::Buffer& data) = 0;
};
