#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {

// The framework's integer conversion of a stored value: nullopt for
// anything that is not a 32-bit integer.
std::optional<std::int32_t> StoredInteger(std::string_view text);

}  // namespace settings
