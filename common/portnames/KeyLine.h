// A key's line read from standard input, for KeyInput.cpp: as it comes (KeyInput.cpp), or
// from a terminal without echo, which each system does its own way (KeyLinePosix.cpp,
// KeyLineWin32.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/secret/Text.h"

namespace kavro::ports {

// A key is 32 hex digits; a longer line or file is no key, and is not read on.
constexpr std::size_t kMaxKeyText = 256;

// One line from `fd`, read a byte at a time so that nothing after it is taken from
// whoever reads the rest (the simulator reads its events from the same input).
std::optional<secret::Text> ReadKeyLine(int fd, std::string& problem);

// The same from a terminal: the prompt on standard error, what is typed not echoed.
std::optional<secret::Text> ReadKeyLineUnseen(int fd, const std::string& prompt,
                                              std::string& problem);

}  // namespace kavro::ports
