/*
 * Formats the time with each platform's reentrant localtime variant, so concurrent calls do not
 * share a static buffer.
 */
#include "common/protocol/DisplayMessage.h"

namespace kavro::protocol {

std::string DateText(std::time_t now) {
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%d/%m/%y %H:%M", &local);
  return std::string(text, n);
}

}  // namespace kavro::protocol
