// A command run by the shell as a test runs a program: its standard output and error
// together, and its exit status.
#pragma once

#include <string>

namespace kavro::test {

struct ShellRun {
  int code = -1;    // the exit status; -1 when it did not run or did not exit
  std::string out;  // standard output and error
};

ShellRun RunShell(const std::string& command);

}  // namespace kavro::test
