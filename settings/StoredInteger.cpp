#include "settings/StoredInteger.h"

#ifdef KAVRO_SETTINGS_LINK_INTEGER
#include "link/IntegerText.h"
#endif

namespace settings {

#ifdef KAVRO_SETTINGS_LINK_INTEGER

std::optional<std::int32_t> StoredInteger(std::string_view text) {
  return ParseInteger(text);
}

#else

// Without the link library: the decimal form only, which is all a value
// that passed the numeric check can be.
std::optional<std::int32_t> StoredInteger(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 0x80000000LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 0x7FFFFFFFLL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

#endif

}  // namespace settings
