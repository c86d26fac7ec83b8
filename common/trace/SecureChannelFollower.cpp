/*
 * Tracks one OSDP line's secure channel as a state machine fed by Take, one packet at a time in
 * line order. The handshake moves it from Idle through Challenged, Answered and Confirmed to
 * Established, with or without a key. When keys_ is set, each sealed packet is checked against a
 * MAC chained to the other side's last one, and its data is decrypted if it is encrypted. A packet
 * that fails its own check or split changes no state.
 */
#include "common/trace/SecureChannelFollower.h"

#include <algorithm>

#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/secret/Wipe.h"

namespace kavro::trace {

// The random numbers are left alone, since the next handshake overwrites them before they are
// used.
void SecureChannelFollower::Restart() {
  state_ = State::Idle;
  keys_.reset();
  secret::Wipe(initialRmac_);
  secret::Wipe(commandMac_);
  secret::Wipe(replyMac_);
}

SecureChannelFollower::Seen SecureChannelFollower::Take(std::span<const std::uint8_t> bytes,
                                                        const OsdpParts& parts) {
  namespace scs = osdp::scs;
  Seen seen{std::vector<std::uint8_t>(parts.data.begin(), parts.data.end()), {}};
  if (!parts.valid || !parts.checkGood) return seen;
  if (!parts.hasSecurity) {
    // A packet in the clear from the panel ends a session (the reader drops it too).
    if (!parts.reply && state_ == State::Established) Restart();
    return seen;
  }
  const std::uint8_t type = parts.securityType;
  const bool defaultKey =
      !parts.securityData.empty() && parts.securityData[0] == scs::kUsesDefaultKey;
  // A challenge is taken in any state and starts over, so a panel that opens a new session midway
  // is followed.
  if (type == scs::k11 && !parts.reply && parts.data.size() == cpRandom_.size()) {
    Restart();
    std::copy(parts.data.begin(), parts.data.end(), cpRandom_.begin());
    const osdp::Key* base = defaultKey ? &osdp::kDefaultKey : scbk_ ? &scbk_->bytes() : nullptr;
    if (base) keys_ = osdp::DeriveSessionKeys(*base, cpRandom_);
    state_ = State::Challenged;
    if (!base) seen.note = "a session under the base key: no key given";
    return seen;
  }
  // The reader's random number starts at byte 8 and its cryptogram fills bytes 16 to 31.
  if (type == scs::k12 && parts.reply && state_ == State::Challenged && parts.data.size() == 32) {
    std::copy_n(parts.data.begin() + 8, pdRandom_.size(), pdRandom_.begin());
    state_ = State::Answered;
    if (keys_) {
      const osdp::Block expected = osdp::ClientCryptogram(*keys_, cpRandom_, pdRandom_);
      if (!osdp::SameBytes(expected, parts.data.subspan(16, 16))) {
        seen.note = "the reader's cryptogram does not match the key given";
        // Without keys the handshake is still followed, but sealed packets are no longer checked
        // or decrypted.
        keys_.reset();
      }
    }
    return seen;
  }
  if (type == scs::k13 && !parts.reply && state_ == State::Answered && parts.data.size() == 16) {
    if (keys_) {
      osdp::Block server{};
      std::copy(parts.data.begin(), parts.data.end(), server.begin());
      initialRmac_ = osdp::InitialRmac(*keys_, server);
    }
    state_ = State::Confirmed;
    return seen;
  }
  if (type == scs::k14 && parts.reply && state_ == State::Confirmed) {
    const bool accepted = !parts.securityData.empty() && parts.securityData[0] == scs::kAccepted;
    if (!accepted) {
      Restart();
      return seen;
    }
    state_ = State::Established;
    // The first sealed command chains from the initial R-MAC as if it were a reply's MAC; the
    // first reply then chains from that command's.
    replyMac_ = initialRmac_;
    commandMac_ = {};
    if (keys_) seen.note = "secure channel up";
    return seen;
  }
  const bool sealed = type == scs::k15 || type == scs::k16 || type == scs::k17 || type == scs::k18;
  if (!sealed) return seen;
  const bool encrypted = type == scs::k17 || type == scs::k18;
  if (state_ != State::Established || !keys_) {
    if (encrypted && !parts.data.empty()) {
      seen.note =
          scbk_ ? "encrypted: its session was not seen from its start" : "encrypted: no key given";
    }
    return seen;
  }
  // A command continues the chain from the last reply's MAC, a reply from the last command's.
  osdp::Block& previous = parts.reply ? commandMac_ : replyMac_;
  osdp::Block& mine = parts.reply ? replyMac_ : commandMac_;
  const osdp::Block mac = osdp::ComputeMac(osdp::MacCoverage(bytes, parts.crc), previous, *keys_);
  const auto wireMac =
      bytes.subspan(bytes.size() - (parts.crc ? 2 : 1) - osdp::kMacSize, osdp::kMacSize);
  // The wire carries only the first kMacSize bytes, while the chain goes on with the whole block.
  // On a mismatch the chain stays where it was.
  if (!osdp::SameBytes(std::span(mac).first(osdp::kMacSize), wireMac)) {
    seen.note = "its MAC does not match the session";
    return seen;
  }
  if (encrypted && !seen.data.empty()) {
    if (osdp::DecryptData(*keys_, previous, seen.data)) {
      seen.note = "decrypted";
    } else {
      // Puts back the bytes as sent, because seen.data was handed over to be decrypted in place.
      seen.data.assign(parts.data.begin(), parts.data.end());
      seen.note = "its data does not decrypt";
    }
  }
  mine = mac;
  return seen;
}

}  // namespace kavro::trace
