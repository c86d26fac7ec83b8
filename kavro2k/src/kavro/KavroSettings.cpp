/*
 * Builds the settings for one opening of the port from defaults, the caller's direction and two
 * environment variables. One unusable value discards the whole result rather than falling back to
 * a default.
 */
#include "KavroSettings.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace kavro::k2k {
namespace {

// A whole number of milliseconds in 0..`most`, as the variable spells it.
std::optional<std::chrono::milliseconds> Milliseconds(std::string_view text,
                                                      std::chrono::milliseconds most) {
  long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text, so "50ms" is refused; from_chars also accepts a minus
  // sign, hence the check below zero.
  if (error != std::errc{} || end != text.data() + text.size() || value < 0 ||
      value > most.count()) {
    return std::nullopt;
  }
  return std::chrono::milliseconds{value};
}

}  // namespace

std::optional<KavroSettings> KavroSettingsFromEnvironment(Direction direction) {
  KavroSettings settings;
  settings.direction = direction;
  if (const char* window = std::getenv("KAVRO2K_REPLY_WINDOW_MS")) {
    const auto value = Milliseconds(window, kMaxReplyWindow);
    // A reply window of 0 is refused, while a quiet time of 0 is allowed.
    if (!value || value->count() == 0) return std::nullopt;
    settings.replyWindow = *value;
  }
  if (const char* quiet = std::getenv("KAVRO2K_QUIET_MS")) {
    const auto value = Milliseconds(quiet, kMaxQuietTime);
    if (!value) return std::nullopt;
    settings.quietTime = *value;
  }
  return settings;
}

}  // namespace kavro::k2k
