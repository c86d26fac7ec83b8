/*
 * Keeps a key's bytes in one holder at a time, with each way of letting go passing through
 * Release.
 */
#include "common/secret/Key.h"

#include "common/secret/Wipe.h"

namespace kavro::secret {

// Moving an array copies it, so the source must be wiped explicitly.
Key::Key(Key&& other) noexcept : bytes_(other.bytes_) {
  other.Release();
}

Key& Key::operator=(Key&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = other.bytes_;
    other.Release();
  }
  return *this;
}

Key::~Key() {
  Release();
}

void Key::Release() {
  Wipe(bytes_);
  Released(bytes_);
}

}  // namespace kavro::secret
