/*
 * Reads the line's settings from the environment, starting from the defaults.
 */
#include "LineSettings.h"

#include <cstdlib>
#include <string_view>

namespace kavro::k2k {

std::optional<LineSettings> LineSettingsFromEnvironment() {
  LineSettings settings;
  if (const char* direction = std::getenv("KAVRO2K_DIRECTION")) {
    const std::string_view name = direction;
    // The match is exact: "RTS" in capitals is refused, not taken as "rts".
    if (name == "rts") {
      settings.direction = Direction::Rts;
    } else if (name != "adapter") {
      return std::nullopt;
    }
  }
  return settings;
}

}  // namespace kavro::k2k
