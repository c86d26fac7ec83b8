// A secure channel base key written as text.
#pragma once

#include <optional>
#include <string>

#include "osdp/Aes.h"

namespace kavro::osdp {

// 32 hex digits, white space around them allowed; nullopt otherwise.
std::optional<Key> ParseKey(const std::string& text);

}  // namespace kavro::osdp
