// A 16-byte key (the OSDP secure channel base key) written as text: 32 hex digits, in
// either case, white space around them allowed.
#pragma once

#include <optional>
#include <string_view>

#include "common/secret/Key.h"

namespace kavro::secret {

// The key `text` writes; nullopt when it is not 32 hex digits.
std::optional<Key> ParseHexKey(std::string_view text);

// Whether `text` is a key as ParseHexKey takes it.
bool IsHexKey(std::string_view text);

}  // namespace kavro::secret
