/*
 * Derives session keys, computes chained MACs and encrypts packet data for one side of an OSDP
 * link. DeriveSessionKeys feeds the cryptograms and InitialRmac, whose result goes into Establish
 * together with the keys. From then on Seal and Open share commandMac_ and replyMac_: a successful
 * call starts from one and overwrites the other, so both sides must handle the same packets in the
 * same order. Data is encrypted before its MAC is computed, and the MAC is checked before anything
 * is decrypted.
 */
#include "common/osdp/SecureChannel.h"

#include <algorithm>
#include <utility>

#include "common/osdp/Codes.h"
#include "common/secret/Wipe.h"

namespace kavro::osdp {

namespace {

constexpr std::uint8_t kPad = 0x80;

// A session key, AES(SCBK, 01 kind RND.A[0..5] 00..), made in the holder that keeps it.
void Derive(const secret::Key& scbk, std::uint8_t kind, const Random& cpRandom, secret::Key& into) {
  // The input is built where the key will live and encrypted over itself. For kind 0x82 it is 01
  // 82, six random bytes and eight zeros; the last two bytes of cpRandom play no part.
  Block& block = into.bytes();
  block.fill(0);
  block[0] = 0x01;
  block[1] = kind;
  std::copy_n(cpRandom.begin(), 6, block.begin() + 2);
  AesEncryptInPlace(scbk, block);
}

Block Concat(const Random& first, const Random& second) {
  Block out{};
  std::copy(first.begin(), first.end(), out.begin());
  std::copy(second.begin(), second.end(), out.begin() + 8);
  return out;
}

// The data's IV, from the other side's last MAC.
secret::Key Complement(const Block& block) {
  secret::Key out;
  for (std::size_t i = 0; i < block.size(); ++i) {
    out.bytes()[i] = static_cast<std::uint8_t>(~block[i]);
  }
  return out;
}

}  // namespace

SessionKeys DeriveSessionKeys(const secret::Key& scbk, const Random& cpRandom) {
  SessionKeys keys;
  Derive(scbk, 0x82, cpRandom, keys.enc);
  Derive(scbk, 0x01, cpRandom, keys.mac1);
  Derive(scbk, 0x02, cpRandom, keys.mac2);
  return keys;
}

Block ClientCryptogram(const SessionKeys& keys, const Random& cpRandom, const Random& pdRandom) {
  return AesEncrypt(keys.enc, Concat(cpRandom, pdRandom));
}

Block ServerCryptogram(const SessionKeys& keys, const Random& cpRandom, const Random& pdRandom) {
  return AesEncrypt(keys.enc, Concat(pdRandom, cpRandom));
}

Block InitialRmac(const SessionKeys& keys, const Block& serverCryptogram) {
  secret::Key chain(serverCryptogram);
  AesEncryptInPlace(keys.mac1, chain.bytes());
  AesEncryptInPlace(keys.mac2, chain.bytes());
  return chain.bytes();
}

Block ComputeMac(std::span<const std::uint8_t> bytes, const Block& iv, const SessionKeys& keys) {
  std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
  // 20 bytes become 21 with the marker and 32 with zeros, while 32 stay 32. Empty input becomes
  // one block of padding, so the loop below runs at least once and ends with mac2.
  if (padded.empty() || padded.size() % 16 != 0) {
    padded.push_back(kPad);
    padded.resize((padded.size() + 15) / 16 * 16, 0);
  }
  secret::Key state(iv);
  for (std::size_t at = 0; at < padded.size(); at += 16) {
    for (std::size_t i = 0; i < 16; ++i) state.bytes()[i] ^= padded[at + i];
    AesEncryptInPlace(at + 16 == padded.size() ? keys.mac2 : keys.mac1, state.bytes());
  }
  return state.bytes();
}

bool EncryptData(const SessionKeys& keys, const Block& otherSidesMac,
                 std::vector<std::uint8_t>& data) {
  // The marker is added even after whole blocks, so DecryptData can rely on finding one: 5 bytes
  // grow to 16, and 16 grow to 32.
  data.push_back(kPad);
  data.resize((data.size() + 15) / 16 * 16, 0);
  return AesCbcEncrypt(keys.enc, Complement(otherSidesMac).bytes(), data);
}

bool DecryptData(const SessionKeys& keys, const Block& otherSidesMac,
                 std::vector<std::uint8_t>& data) {
  if (data.empty() || data.size() % 16 != 0 ||
      !AesCbcDecrypt(keys.enc, Complement(otherSidesMac).bytes(), data)) {
    return false;
  }
  while (!data.empty() && data.back() == 0) data.pop_back();
  // Zeros that belong to the data survive, because stripping stops at the marker: an ending of 41
  // 00 80 00 00 becomes 41 00.
  if (data.empty() || data.back() != kPad) return false;
  data.pop_back();
  return true;
}

bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

void SecureChannel::Establish(SessionKeys keys, const Block& initialRmac) {
  keys_ = std::move(keys);
  // The initial R-MAC takes the place of a last reply, since the first command starts from
  // replyMac_.
  replyMac_ = initialRmac;
  commandMac_ = {};
  active_ = true;
}

void SecureChannel::Drop() {
  active_ = false;
  keys_ = {};
  secret::Wipe(commandMac_);
  secret::Wipe(replyMac_);
}

std::vector<std::uint8_t> SecureChannel::Seal(Packet packet) {
  if (!active_) return {};
  const bool cp = role_ == Role::ControlPanel;
  // The chain this side continues, and the MAC it writes.
  const Block& previous = cp ? replyMac_ : commandMac_;
  const bool encrypt = !packet.data.empty();
  packet.security = SecurityBlock{static_cast<std::uint8_t>(cp ? (encrypt ? scs::k17 : scs::k15)
                                                               : (encrypt ? scs::k18 : scs::k16)),
                                  {}};
  if (encrypt && !EncryptData(keys_, previous, packet.data)) return {};
  // Encoded once to have the bytes the MAC covers, and again below with the MAC filled in. The
  // chain moves only after this encoding works.
  std::vector<std::uint8_t> bytes = EncodePacket(packet);
  if (bytes.empty()) return {};
  const Block mac = ComputeMac(MacCoverage(bytes, packet.crc), previous, keys_);
  std::copy_n(mac.begin(), kMacSize, packet.mac.begin());
  (cp ? commandMac_ : replyMac_) = mac;
  return EncodePacket(packet);
}

SecureChannel::Opened SecureChannel::Open(std::span<const std::uint8_t> bytes, Packet& packet) {
  const bool cp = role_ == Role::ControlPanel;
  // These are the types the other side sends, so a packet of this side's own type is turned away
  // as NotSecured.
  const std::uint8_t plain = cp ? scs::k16 : scs::k15;
  const std::uint8_t encrypted = cp ? scs::k18 : scs::k17;
  if (!active_ || !packet.security ||
      (packet.security->type != plain && packet.security->type != encrypted)) {
    return Opened::NotSecured;
  }
  const Block& previous = cp ? commandMac_ : replyMac_;
  const Block mac = ComputeMac(MacCoverage(bytes, packet.crc), previous, keys_);
  if (!SameBytes(std::span(mac).first(kMacSize), packet.mac)) return Opened::BadMac;

  // DecryptData works in place and may leave its input half changed, so it gets a copy; on BadData
  // the packet still holds what was received.
  std::vector<std::uint8_t> data = packet.data;
  if (packet.security->type == encrypted && !DecryptData(keys_, previous, data)) {
    return Opened::BadData;
  }
  (cp ? replyMac_ : commandMac_) = mac;
  packet.data = std::move(data);
  return Opened::Ok;
}

}  // namespace kavro::osdp
