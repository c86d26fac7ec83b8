// A secure channel base key taken from a command line without showing it. --scbk HEX
// stands in the process list, where every user of the computer can read it while the
// command runs; it is kept for callers that use it, with a warning, and the key is
// overwritten in the program's arguments as soon as it is taken. --scbk - reads the key
// from standard input (not echoed on a terminal) and --scbk-file FILE from a file that
// only the user may read.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/secret/Text.h"

#include "common/portnames/Quoted.h"

namespace kavro::ports {

// A program's arguments after its name, in place as main received them (argv + 1): the
// option parsing reads them without copying, and overwrites a key it takes where the
// process list reads it.
using Arguments = std::span<char* const>;
// main's arguments after the program's name.
Arguments ProgramArguments(int argc, char** argv);

struct KeyOption {
  enum class From { None, CommandLine, StandardInput, File };
  From from = From::None;
  secret::Text key;  // CommandLine: the key as given
  std::string file;  // File: the key file's path
};

// Whether `arg` is --scbk, --scbk=..., --scbk-file or --scbk-file=....
bool IsKeyOption(std::string_view arg);

// Takes the key option at args[at] and its value, leaving `at` on its last argument;
// "" or what was wrong (the key itself is never repeated). A key given as --scbk HEX or
// --scbk=HEX is overwritten in `args`, whether it is taken or refused.
std::string TakeKeyOption(Arguments args, std::size_t& at, KeyOption& option);

// The one line printed when the key came as --scbk HEX.
std::string KeyOnCommandLineWarning();

// The key's text as `option` gives it: its own, or read from standard input (`input`) or
// the file; nullopt with `problem` set when it cannot be had. On a terminal `prompt` goes
// to standard error and what is typed is not echoed. The caller checks that the text is a
// key.
std::optional<secret::Text> ReadKeyText(KeyOption option, int input, const std::string& prompt,
                                        std::string& problem);

}  // namespace kavro::ports
