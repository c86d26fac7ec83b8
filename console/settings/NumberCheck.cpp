/*
 * Checks which characters occur, not their order, so "1-2" passes too.
 */
#include "console/settings/NumberCheck.h"

namespace settings {

bool Valida_Numero(std::string_view text) {
  if (text.empty()) return false;
  bool digit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && c != ',' && c != '-') {
      return false;
    }
  }
  // False here means only punctuation, such as ".,".
  return digit;
}

}  // namespace settings
