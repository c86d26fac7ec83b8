// AES-128 as the secure channel uses it, from the platform's crypto library (OpenSSL's
// libcrypto on POSIX, CNG on Windows).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kavro::osdp {

using Block = std::array<std::uint8_t, 16>;
using Key = Block;

// One block, ECB.
Block AesEncrypt(const Key& key, const Block& block);

// CBC without padding over `data` in place; its size is a multiple of 16. False when the
// crypto library fails (the data is then unusable).
bool AesCbcEncrypt(const Key& key, const Block& iv, std::span<std::uint8_t> data);
bool AesCbcDecrypt(const Key& key, const Block& iv, std::span<std::uint8_t> data);

// Fills `out` from the platform's cryptographic random source; false when it cannot.
bool RandomBytes(std::span<std::uint8_t> out);

}  // namespace kavro::osdp
