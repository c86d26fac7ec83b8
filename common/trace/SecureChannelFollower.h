// Follows an OSDP secure channel from the outside, as a trace shows it: both sides' packets
// in turn, from the handshake (osdp_CHLNG, osdp_CCRYPT, osdp_SCRYPT, osdp_RMAC_I) on. With
// the secure channel base key it derives the session keys from the handshake as the reader
// and the panel do, checks each packet's MAC along the chain and puts the data of SCS_17 and
// SCS_18 in the clear. The keys stay in self-wiping holders and are never shown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/osdp/SecureChannel.h"
#include "common/secret/Key.h"
#include "common/trace/FrameText.h"

namespace kavro::trace {

class SecureChannelFollower {
 public:
  // `scbk` null: no key; the handshake is followed, but nothing is decrypted.
  explicit SecureChannelFollower(const secret::Key* scbk) : scbk_(scbk) {}

  struct Seen {
    std::vector<std::uint8_t> data;  // what to show as the packet's data
    std::string note;                // "decrypted", "encrypted: no key given", ...
  };
  // Takes the next packet on the line (its bytes and their split) and says what its data is.
  Seen Take(std::span<const std::uint8_t> bytes, const OsdpParts& parts);

 private:
  void Restart();

  const secret::Key* scbk_;
  enum class State { Idle, Challenged, Answered, Confirmed, Established } state_ = State::Idle;
  osdp::Random cpRandom_{}, pdRandom_{};
  std::optional<osdp::SessionKeys> keys_;
  osdp::Block initialRmac_{}, commandMac_{}, replyMac_{};
};

}  // namespace kavro::trace
