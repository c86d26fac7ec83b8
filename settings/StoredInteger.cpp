#include "settings/StoredInteger.h"

#include "link/IntegerText.h"

namespace settings {

std::optional<std::int32_t> StoredInteger(std::string_view text) {
  return ParseInteger(text);
}

}  // namespace settings
