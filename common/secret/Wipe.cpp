#include "common/secret/Wipe.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <string.h>
#endif

namespace kavro::secret {

void Wipe(std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
#if defined(_WIN32)
  SecureZeroMemory(bytes.data(), bytes.size());
#else
  explicit_bzero(bytes.data(), bytes.size());
#endif
}

void Wipe(std::string& text) {
  Wipe({reinterpret_cast<std::uint8_t*>(text.data()), text.size()});
  text.clear();
}

}  // namespace kavro::secret
