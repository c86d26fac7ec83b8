/*
 * Runs a command through popen with standard error folded into the pipe; the output is read to its
 * end before pclose yields the status.
 */
#include "tests/support/ShellRun.h"

#include <sys/wait.h>

#include <cstdio>

namespace kavro::test {

ShellRun RunShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace kavro::test
