// A 16-byte key (the OSDP secure channel base key) written as text: 32 hex digits, in
// either case, white space around them allowed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kavro::secret {

inline constexpr std::size_t kKeySize = 16;
using KeyBytes = std::array<std::uint8_t, kKeySize>;

// The key `text` writes; nullopt when it is not 32 hex digits. The caller wipes the key.
std::optional<KeyBytes> ParseHexKey(std::string_view text);

// Whether `text` is a key as ParseHexKey takes it.
bool IsHexKey(std::string_view text);

}  // namespace kavro::secret
