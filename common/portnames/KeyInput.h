// A secure channel base key taken from a command line without showing it. --scbk HEX
// stands in the process list, where every user of the computer can read it while the
// command runs; it is kept for callers that use it, with a warning. --scbk - reads the key
// from standard input (not echoed on a terminal) and --scbk-file FILE from a file that
// only the user may read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/portnames/Quoted.h"

namespace kavro::ports {

struct KeyOption {
  enum class From { None, CommandLine, StandardInput, File };
  From from = From::None;
  std::string value;  // the key (CommandLine) or the file's path (File)
};

// Whether `arg` is --scbk, --scbk=..., --scbk-file or --scbk-file=....
bool IsKeyOption(std::string_view arg);

// Takes the key option at args[at] and its value, leaving `at` on its last argument;
// "" or what was wrong (the key itself is never repeated).
std::string TakeKeyOption(const std::vector<std::string>& args, std::size_t& at, KeyOption& option);

// The one line printed when the key came as --scbk HEX.
std::string KeyOnCommandLineWarning();

// The key's text from standard input (`input`) or the file, nullopt with `problem` set
// when it cannot be had. On a terminal `prompt` goes to standard error and what is typed
// is not echoed. The caller checks that the text is a key, and wipes it.
std::optional<std::string> ReadKeyText(const KeyOption& option, int input,
                                       const std::string& prompt, std::string& problem);

// Overwrites the keys that --scbk HEX left in the program's arguments, so that the
// process list shows them no longer than it takes to start.
void HideKeyArguments(int argc, char** argv);

}  // namespace kavro::ports
