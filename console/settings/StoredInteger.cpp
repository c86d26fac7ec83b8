/*
 * Passes the stored text unchanged to ParseInteger and returns its result.
 */
#include "console/settings/StoredInteger.h"

#include "console/link/IntegerText.h"

namespace settings {

std::optional<std::int32_t> StoredInteger(std::string_view text) {
  return ParseInteger(text);
}

}  // namespace settings
