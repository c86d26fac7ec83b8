/*
 * Turns terminal echo off around ReadKeyLine and then restores the saved settings; input that is
 * not a terminal is read plainly without a prompt.
 */
#include <termios.h>
#include <unistd.h>

#include "common/portnames/KeyLine.h"

namespace kavro::ports {

std::optional<secret::Text> ReadKeyLineUnseen(int fd, const std::string& prompt,
                                              std::string& problem) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return ReadKeyLine(fd, problem);
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // ECHONL still shows the final newline, so later output starts on its own line.
  quiet.c_lflag |= ECHONL;
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, prompt.data(), prompt.size());
  tcsetattr(fd, TCSAFLUSH, &quiet);
  std::optional<secret::Text> line = ReadKeyLine(fd, problem);
  tcsetattr(fd, TCSAFLUSH, &saved);
  return line;
}

}  // namespace kavro::ports
