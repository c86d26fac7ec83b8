#pragma once

#include <string_view>

namespace settings {

// The settings file's numeric check: not empty, only the characters
// "0123456789.,-", and at least one digit. "1.5", "1,0" and "--7" pass;
// "", "-", "ERROR", "12a" and " 12" fail.
bool Valida_Numero(std::string_view text);

}  // namespace settings
