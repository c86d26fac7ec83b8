// The OSDP secure channel: session keys from the SCBK and the CP's random number, the
// handshake's cryptograms, the MAC chain and the encrypted data of SCS_15..SCS_18.
//
// After the handshake, every packet carries a MAC: AES-CBC over SOM..data (padded with
// 0x80 then zeros when not a whole number of blocks), S-MAC1 for all blocks but the last,
// S-MAC2 for the last; its first 4 bytes go on the wire. The chain starts from the initial
// R-MAC: a command's MAC starts from the last reply's MAC and a reply's from the last
// command's. Data, when there is any, is AES-CBC under S-ENC, always padded with 0x80 then
// zeros, its IV the complement of the other side's last MAC.
//
// Keys live only in secret::Key holders, which wipe them when they go: the base key, the
// session keys (made in place in theirs) and the blocks computed on the way to a MAC or an
// IV; nothing here prints them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/osdp/Aes.h"
#include "common/osdp/Packet.h"
#include "common/secret/Key.h"

namespace kavro::osdp {

using Random = std::array<std::uint8_t, 8>;

// SCBK-D, the install key every reader knows while it is in install mode.
inline const secret::Key kDefaultKey{secret::KeyBytes{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                                                      0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                                      0x3E, 0x3F}};

struct SessionKeys {
  secret::Key enc, mac1, mac2;
};

SessionKeys DeriveSessionKeys(const secret::Key& scbk, const Random& cpRandom);
// AES(S-ENC, RND.A || RND.B): the reader proves it has the key.
Block ClientCryptogram(const SessionKeys& keys, const Random& cpRandom, const Random& pdRandom);
// AES(S-ENC, RND.B || RND.A): the CP proves it has the key.
Block ServerCryptogram(const SessionKeys& keys, const Random& cpRandom, const Random& pdRandom);
// AES(S-MAC2, AES(S-MAC1, server cryptogram)): the start of the MAC chain.
Block InitialRmac(const SessionKeys& keys, const Block& serverCryptogram);
// The full 16-byte MAC of `bytes` starting from `iv`.
Block ComputeMac(std::span<const std::uint8_t> bytes, const Block& iv, const SessionKeys& keys);
// A packet's data as SCS_17/SCS_18 carry it: 0x80 and zeros up to whole blocks (a whole
// block of padding when the data is already whole blocks), AES-CBC under S-ENC, the IV the
// complement of `otherSidesMac`, the other side's last MAC. False when the crypto fails.
bool EncryptData(const SessionKeys& keys, const Block& otherSidesMac,
                 std::vector<std::uint8_t>& data);
// The reverse; false when the size is not whole blocks or the padding is not there.
bool DecryptData(const SessionKeys& keys, const Block& otherSidesMac,
                 std::vector<std::uint8_t>& data);

// Equal without an early exit, so a forger learns nothing from the time it takes.
bool SameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

enum class Role { ControlPanel, Reader };

class SecureChannel {
 public:
  explicit SecureChannel(Role role) : role_(role) {}
  ~SecureChannel() { Drop(); }
  SecureChannel(const SecureChannel&) = delete;
  SecureChannel& operator=(const SecureChannel&) = delete;

  void Establish(SessionKeys keys, const Block& initialRmac);
  void Drop();
  bool active() const { return active_; }

  // The bytes to send for `packet` (its data in the clear): the security block SCS_15/17
  // (CP) or SCS_16/18 (reader), the data encrypted when there is any, the MAC. Moves the
  // chain on. Empty when the channel is not active or the packet cannot be encoded.
  std::vector<std::uint8_t> Seal(Packet packet);

  enum class Opened { Ok, NotSecured, BadMac, BadData };
  // Checks `packet` (parsed from `bytes`) from the other side and puts its data in the
  // clear. The chain moves on only on Ok.
  Opened Open(std::span<const std::uint8_t> bytes, Packet& packet);

 private:
  Role role_;
  bool active_ = false;
  SessionKeys keys_;
  Block commandMac_{}, replyMac_{};
};

}  // namespace kavro::osdp
