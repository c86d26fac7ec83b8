// Overwriting secrets (keys, a key's text) once they are no longer needed. A plain fill
// of memory that is not read again may be removed by the optimiser; these calls are not.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kavro::secret {

// Zeros every byte of `bytes`.
void Wipe(std::span<std::uint8_t> bytes);
// Zeros every character of `text` and empties it. Copies the string made earlier (a
// reallocation as it grew, a copy handed on) are not reached: reserve the room first.
void Wipe(std::string& text);

}  // namespace kavro::secret
