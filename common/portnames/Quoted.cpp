/*
 * Builds the quoted text in one pass, taking a whole run of hex digits or one other character at
 * each step.
 */
#include "common/portnames/Quoted.h"

#include <algorithm>
#include <cctype>

namespace kavro::ports {
namespace {

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string Quoted(std::string_view text) {
  const std::size_t equals = text.find('=');
  std::string shown = "'";
  for (std::size_t at = 0; at < std::min(equals, text.size());) {
    std::size_t run = 0;
    while (at + run < text.size() && run < equals - at && IsHex(text[at + run])) ++run;
    if (run >= 16) {
      shown += "...";
    } else {
      shown.append(text.substr(at, std::max<std::size_t>(run, 1)));
    }
    // Skipping the whole run keeps the tail of a long one from being measured again as a short
    // one.
    at += std::max<std::size_t>(run, 1);
  }
  return shown + (equals == std::string_view::npos ? "'" : "=...'");
}

}  // namespace kavro::ports
