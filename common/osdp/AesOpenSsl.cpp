/*
 * Runs AES-128 in ECB and CBC through OpenSSL's EVP interface and draws random bytes from the same
 * library. The cipher functions all end in Run, which works in place on the caller's buffer. A
 * failed CBC call reaches the caller as false, while the ECB calls return no status and leave a
 * block of zeros instead.
 */
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "common/osdp/Aes.h"
#include "common/secret/Wipe.h"

namespace kavro::osdp {

namespace {

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

bool Run(const EVP_CIPHER* cipher, bool encrypt, const secret::Key& key, const std::uint8_t* iv,
         std::span<std::uint8_t> data) {
  if (data.size() % 16 != 0) return false;
  std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
  if (!context || EVP_CipherInit_ex(context.get(), cipher, nullptr, key.bytes().data(), iv,
                                    encrypt ? 1 : 0) != 1) {
    return false;
  }
  // EVP pads by default; encrypting 16 bytes would then yield 32 and run past the end of `data`.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  int written = 0;
  if (!data.empty() && EVP_CipherUpdate(context.get(), data.data(), &written, data.data(),
                                        static_cast<int>(data.size())) != 1) {
    return false;
  }
  int last = 0;
  // Without padding the final step adds no bytes, so anything but a full-size result counts as
  // failure.
  return EVP_CipherFinal_ex(context.get(), data.data() + written, &last) == 1 &&
         static_cast<std::size_t>(written + last) == data.size();
}

}  // namespace

void AesEncryptInPlace(const secret::Key& key, Block& block) {
  // After a failure the block may still hold its plain text, which must not pass for cipher text.
  if (!Run(EVP_aes_128_ecb(), true, key, nullptr, block)) secret::Wipe(block);
}

Block AesEncrypt(const secret::Key& key, const Block& block) {
  Block out = block;
  AesEncryptInPlace(key, out);
  return out;
}

bool AesCbcEncrypt(const secret::Key& key, const Block& iv, std::span<std::uint8_t> data) {
  return Run(EVP_aes_128_cbc(), true, key, iv.data(), data);
}

bool AesCbcDecrypt(const secret::Key& key, const Block& iv, std::span<std::uint8_t> data) {
  return Run(EVP_aes_128_cbc(), false, key, iv.data(), data);
}

bool RandomBytes(std::span<std::uint8_t> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

}  // namespace kavro::osdp
