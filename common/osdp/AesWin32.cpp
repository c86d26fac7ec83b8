// Windows has no OpenSSL to link; its own CNG provides AES.
#include <windows.h>
// windows.h first
#include <bcrypt.h>

#include <cwchar>

#include "common/osdp/Aes.h"
#include "common/secret/Wipe.h"

namespace kavro::osdp {

namespace {

// Opens the provider and builds the key anew on each call, so no handle outlives it. A null `iv`
// means ECB. `ok` stays false unless every step succeeds, and on failure `data` may already be
// changed.
bool Run(const secret::Key& key, const wchar_t* mode, const Block* iv, bool encrypt,
         std::span<std::uint8_t> data) {
  if (data.size() % 16 != 0) return false;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0) != 0) {
    return false;
  }
  bool ok = false;
  BCRYPT_KEY_HANDLE handle = nullptr;
  // The mode is set on the algorithm before the key is made, because the key takes its chaining
  // mode from there. The size is in bytes and counts the terminating zero.
  if (BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE,
                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(mode)),
                        static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t)), 0) == 0 &&
      BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0,
                                 const_cast<PUCHAR>(key.bytes().data()),
                                 static_cast<ULONG>(key.bytes().size()), 0) == 0) {
    // CNG writes to the IV buffer while it chains, so it gets a copy and the caller's `iv` stays
    // as it was.
    Block chain{};
    if (iv != nullptr) chain = *iv;
    ULONG done = 0;
    const auto size = static_cast<ULONG>(data.size());
    // Flags of 0 ask for no padding, so the output is as long as the input and can share its
    // buffer.
    const NTSTATUS status =
        encrypt ? BCryptEncrypt(handle, data.data(), size, nullptr, iv ? chain.data() : nullptr,
                                iv ? 16 : 0, data.data(), size, &done, 0)
                : BCryptDecrypt(handle, data.data(), size, nullptr, iv ? chain.data() : nullptr,
                                iv ? 16 : 0, data.data(), size, &done, 0);
    ok = status == 0 && done == size;
    secret::Wipe(chain);
    // The key goes before the provider it was made from.
    BCryptDestroyKey(handle);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

}  // namespace

void AesEncryptInPlace(const secret::Key& key, Block& block) {
  // Without this a failed call could hand back the plain text as if it were encrypted.
  if (!Run(key, BCRYPT_CHAIN_MODE_ECB, nullptr, true, block)) secret::Wipe(block);
}

Block AesEncrypt(const secret::Key& key, const Block& block) {
  Block out = block;
  AesEncryptInPlace(key, out);
  return out;
}

bool AesCbcEncrypt(const secret::Key& key, const Block& iv, std::span<std::uint8_t> data) {
  return Run(key, BCRYPT_CHAIN_MODE_CBC, &iv, true, data);
}

bool AesCbcDecrypt(const secret::Key& key, const Block& iv, std::span<std::uint8_t> data) {
  return Run(key, BCRYPT_CHAIN_MODE_CBC, &iv, false, data);
}

bool RandomBytes(std::span<std::uint8_t> out) {
  // The system-preferred generator is chosen by the flag, which requires the algorithm handle to
  // be null.
  return BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

}  // namespace kavro::osdp
