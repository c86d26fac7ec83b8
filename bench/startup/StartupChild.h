// One start of the console or of a bare Qt window, timed by the process that
// spawned it: "painted" on standard output once the first paint pass is over.
#pragma once

#include <string>

// KIND: console (as the console's main() starts it), bare (a window of the
// same size with a line of text) or empty (bare without its text). SMAPS:
// the process's memory map at first paint to standard error (Linux).
int RunStartupChild(const std::string& kind, bool smaps);
