// A 16-byte key (the OSDP secure channel base key, the session keys made from it, and the
// blocks the secure channel computes on the way to them) that wipes itself: when destroyed, when
// moved from and when given another key. It is move-only, so that a copy is always written out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavro::secret {

inline constexpr std::size_t kKeySize = 16;
using KeyBytes = std::array<std::uint8_t, kKeySize>;

class Key {
 public:
  Key() = default;  // all zeros
  // constexpr, so that a key known to all (OSDP's install key) is a constant.
  explicit constexpr Key(const KeyBytes& bytes) : bytes_(bytes) {}
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();

  const KeyBytes& bytes() const { return bytes_; }
  // Written in place, so that the key is made where it is kept.
  KeyBytes& bytes() { return bytes_; }

 private:
  void Release();

  KeyBytes bytes_{};
};

}  // namespace kavro::secret
