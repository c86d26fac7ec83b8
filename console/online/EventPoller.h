// One tick of online reading: poll the terminal, show what came back, and
// answer an event. The window runs a tick with its timer switched off and
// shows what the tick hands it.
#pragma once

#include <cstdint>
#include <string>

#include "console/link/TerminalLibrary.h"
#include "console/online/ReadingWindow.h"

class EventPoller {
 public:
  explicit EventPoller(TerminalLibrary& library) : library_(library) {}

  // Zeroes Buffer_Recebe, polls `terminal` into it and shows the answer code.
  // On an event, shows its source and digits and sends the automatic reply.
  // Buffer_Recebe is zero again when the tick ends, also when an error raised
  // inside the reply goes on to the caller.
  void Tick(std::uint8_t terminal, ReadingWindow& window);

  // The source label as last shown (empty until the first event). An event
  // from an unknown source keeps it and appends its kind.
  const std::string& source() const { return source_; }

 private:
  TerminalLibrary& library_;
  std::string source_;
};
