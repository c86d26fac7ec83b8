// The fixed answer to every event.
#pragma once

#include <cstdint>

#include "console/online/ReadingWindow.h"

// A short beep, relay 1 for its timed period, the timed message and the input
// configuration, in that order, to `terminal`. Each command's data is taken
// from the pages just before it goes out, and each send reports its own
// status; the results are not examined and the reply is never cut short,
// unless a page value raises an error, which goes on to the caller.
void SendAutomaticReply(std::uint8_t terminal, ReadingWindow& window);
