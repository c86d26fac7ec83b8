// kavro-console --help and --version: printed before the window starts, and
// the program ends. The console takes no other options; any other command
// line goes to Qt as it always has.
#pragma once

#include <optional>

// The exit status when the command line asks for help or the version, else
// nothing and the console starts.
std::optional<int> AnswerInformationOption(int argc, char** argv);
