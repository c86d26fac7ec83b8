// One simulated terminal answering as an OSDP reader (PD) at its address: osdp_ID,
// osdp_CAP, osdp_POLL with the terminal's queued events as osdp_RAW (cards), osdp_KEYPAD
// (keypad entries) and osdp_ISTATR (the turnstile on inputs 0 and 1), osdp_OUT on the
// relays, osdp_BUZ on the beeper, osdp_TEXT on the display, and the secure channel.
//
// Sequence numbers: 0 starts afresh (and ends a secure session); then each command must
// carry the next number (1, 2, 3, 1...), or it gets NAK 4. A command that repeats the last
// one byte for byte gets the stored reply again and is not carried out twice; an event
// leaves the queue once the CP has moved on to its next command.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Terminal.h"
#include "common/osdp/Packet.h"
#include "common/osdp/SecureChannel.h"
#include "common/secret/Key.h"

namespace kavro::sim {

struct OsdpReaderOptions {
  // The reader's key: secure channel required. One key for every reader and every copy of
  // the options.
  std::shared_ptr<const secret::Key> scbk;
  bool install = false;  // install mode: a secure channel with SCBK-D is offered
};

class OsdpReader {
 public:
  OsdpReader(Terminal& terminal, const OsdpReaderOptions& options);

  // A good packet (check character matched) for this reader's address; the bytes to send
  // back, or nothing (a silent terminal, a reply, a packet that does not parse).
  std::optional<std::vector<std::uint8_t>> Handle(std::span<const std::uint8_t> bytes,
                                                  Clock::time_point now);
  bool secure() const { return channel_.active(); }

 private:
  osdp::Packet Carry(const osdp::Packet& command, Clock::time_point now);
  osdp::Packet Poll();
  osdp::Packet Challenge(const osdp::Packet& command);
  osdp::Packet ServerCryptogram(const osdp::Packet& command);
  osdp::Packet Reply(std::uint8_t code, std::vector<std::uint8_t> data = {}) const;
  osdp::Packet Nak(std::uint8_t reason) const;
  bool CarryOut(const osdp::Packet& command, Clock::time_point now);

  Terminal& terminal_;
  OsdpReaderOptions options_;
  std::optional<std::uint8_t> lastSequence_;
  std::vector<std::uint8_t> lastCommand_, lastReply_;
  bool deliveredEvent_ = false;
  bool inputsHeld_ = false;  // a turnstile input was reported active; report its release
  osdp::Packet current_;     // the command being answered (address, sequence, check mode)
  osdp::SecureChannel channel_{osdp::Role::Reader};
  struct Pending {
    osdp::SessionKeys keys;
    osdp::Random cpRandom{}, pdRandom{};
  };
  std::optional<Pending> pending_;
};

}  // namespace kavro::sim
