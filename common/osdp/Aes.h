// AES-128 as the secure channel uses it, from the platform's crypto library (OpenSSL's
// libcrypto on POSIX, CNG on Windows). Keys are secret::Key, which wipes itself.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/secret/Key.h"

namespace kavro::osdp {

using Block = std::array<std::uint8_t, 16>;

// One block, ECB, in place: `block` becomes its cipher text, or zeros when the crypto
// library fails. A session key is made this way in the holder that keeps it, so it is never
// in a plain block.
void AesEncryptInPlace(const secret::Key& key, Block& block);
// One block, ECB, for blocks that are not keys (a cryptogram).
Block AesEncrypt(const secret::Key& key, const Block& block);

// CBC without padding over `data` in place; its size is a multiple of 16. False when the
// crypto library fails (the data is then unusable).
bool AesCbcEncrypt(const secret::Key& key, const Block& iv, std::span<std::uint8_t> data);
bool AesCbcDecrypt(const secret::Key& key, const Block& iv, std::span<std::uint8_t> data);

// Fills `out` from the platform's cryptographic random source; false when it cannot.
bool RandomBytes(std::span<std::uint8_t> out);

}  // namespace kavro::osdp
