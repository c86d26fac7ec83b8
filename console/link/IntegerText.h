// Integer conversion of field and settings text, as the console has always
// done it: optional leading blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "0x" or "0X", and nothing after the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// nullopt for empty text, anything else than the forms above, or a decimal
// value outside the signed 32-bit range. Hexadecimal takes up to 32 bits and
// reads them as a signed value ("$FFFFFFFF" is -1), as the framework does.
std::optional<std::int32_t> ParseInteger(std::string_view text);
