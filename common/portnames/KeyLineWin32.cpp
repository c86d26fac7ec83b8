/*
 * Turns console echo off around ReadKeyLine and then restores the saved mode. Input without a
 * console mode, such as a pipe, is read plainly and no prompt is written.
 */
#include <windows.h>

#include <io.h>

#include "common/portnames/KeyLine.h"

namespace kavro::ports {

std::optional<secret::Text> ReadKeyLineUnseen(int fd, const std::string& prompt,
                                              std::string& problem) {
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD saved = 0;
  if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &saved)) {
    return ReadKeyLine(fd, problem);
  }
  _write(2, prompt.data(), static_cast<unsigned>(prompt.size()));
  // Line input is forced on so the console hands over input only after Enter.
  SetConsoleMode(console, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
  std::optional<secret::Text> line = ReadKeyLine(fd, problem);
  SetConsoleMode(console, saved);
  _write(2, "\r\n", 2);  // the line end the console did not echo
  return line;
}

}  // namespace kavro::ports
