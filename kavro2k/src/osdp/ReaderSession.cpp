/*
 * Brings one reader online and keeps it in step with the panel. Command calls BringOnline when the
 * reader is not Online; that repeats Step, which sends the one command belonging to the reader's
 * state and moves it on only when the reply fits. SecureStart carries the key and random numbers
 * between those steps and lasts for one attempt. A failed step ends in Offline, from where the
 * next attempt starts afresh with osdp_ID.
 */
#include "ReaderSession.h"

#include <algorithm>
#include <array>

#include "common/osdp/Aes.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Messages.h"
#include "common/osdp/SecureChannel.h"

namespace kavro::k2k {

namespace cmd = osdp::command;
namespace rep = osdp::reply;
using osdp::Packet;

// What the secure channel's setup carries from one state to the next.
struct ReaderSession::SecureStart {
  // Points to the settings' key or to the constant install key and owns neither; null means that
  // no secure channel is wanted.
  const secret::Key* key = nullptr;
  // Decides which key the handshake's security blocks name to the reader.
  bool installKey = false;
  // Ours goes out in osdp_CHLNG and the reader's comes back in osdp_CCRYPT; both cryptograms are
  // computed from the two.
  osdp::Random cpRandom{}, pdRandom{};
  osdp::SessionKeys keys{};
};

void ReaderSession::MoveTo(PanelReader& r, ReaderState next) {
  switch (next) {
    case ReaderState::Offline:
      // A reader that was in step (Capabilities on) is counted as lost.
      if (r.inStep()) ++counters_.readersLost;
      // The link seals commands while a channel is up, and osdp_ID must go out in the clear.
      r.channel.Drop();
      // Perhaps restarted meanwhile: it is given the standard message whole when back.
      if (r.standing) r.standing->whole = true;
      break;
    case ReaderState::Identifying:
      r.sequence = 0;  // sequence 0 starts the reader afresh
      r.crc = true;
      break;
    case ReaderState::Capabilities:
    case ReaderState::Challenge:
    case ReaderState::Cryptogram:
    case ReaderState::Online:
      break;
  }
  // Set last, because inStep() above must see the state being left: a reader that fails at osdp_ID
  // is not counted as lost, one that fails at osdp_CAP is.
  r.state = next;
}

Exchanged ReaderSession::BringOnline(std::uint8_t address, PanelReader& r,
                                     Clock::time_point deadline) {
  MoveTo(r, ReaderState::Identifying);
  SecureStart start;
  while (r.state != ReaderState::Online) {
    // Each Reply from Step means one state forward, so Online is reached after two steps without a
    // secure channel and four with one.
    const Exchanged outcome = Step(address, r, start, deadline);
    if (outcome != Exchanged::Reply) {
      MoveTo(r, ReaderState::Offline);
      return outcome;
    }
  }
  return Exchanged::Reply;
}

Exchanged ReaderSession::Step(std::uint8_t address, PanelReader& r, SecureStart& start,
                              Clock::time_point deadline) {
  const std::array<std::uint8_t, 1> standard{0};
  const auto secureBlock = [&](std::uint8_t type) {
    return osdp::SecurityBlock{
        type, {start.installKey ? osdp::scs::kUsesDefaultKey : osdp::scs::kUsesScbk}};
  };
  Packet reply;
  Exchanged outcome = Exchanged::Bad;
  switch (r.state) {
    case ReaderState::Identifying:
      outcome = link_.Transact(address, r, cmd::kId, standard, reply, deadline);
      if (outcome != Exchanged::Reply) return outcome;
      // A NAK also arrives as a Reply, so the code is checked before the reader counts as in step.
      if (reply.code != rep::kPdid) return Exchanged::Bad;
      MoveTo(r, ReaderState::Capabilities);
      return outcome;

    case ReaderState::Capabilities: {
      outcome = link_.Transact(address, r, cmd::kCap, standard, reply, deadline);
      if (outcome != Exchanged::Reply) return outcome;
      if (reply.code != rep::kPdcap) return Exchanged::Bad;
      const osdp::Capabilities caps = osdp::ParseCapabilities(reply.data);
      // A reader that does not report this keeps the check character used so far.
      if (caps.crc) r.crc = *caps.crc;
      // A given key comes first: the install key is then not tried, even on a reader in install
      // mode.
      if (settings_.scbk) {
        start.key = &*settings_.scbk;
      } else if (caps.installMode) {
        // No key given and the reader is in install mode: a session with the install key.
        start.key = &osdp::kDefaultKey;
        start.installKey = true;
      }
      MoveTo(r, start.key ? ReaderState::Challenge : ReaderState::Online);
      return outcome;
    }

    case ReaderState::Challenge: {
      if (!settings_.random(start.cpRandom)) return Exchanged::Bad;
      outcome = link_.Transact(address, r, cmd::kChlng, start.cpRandom, reply, deadline,
                               secureBlock(osdp::scs::k11));
      if (outcome != Exchanged::Reply) return outcome;
      // cUID (8), RND.B (8), client cryptogram (16).
      if (reply.code != rep::kCcrypt || reply.data.size() != 32) return Exchanged::Bad;
      std::copy_n(reply.data.begin() + 8, 8, start.pdRandom.begin());
      start.keys = osdp::DeriveSessionKeys(*start.key, start.cpRandom);
      const osdp::Block client = osdp::ClientCryptogram(start.keys, start.cpRandom, start.pdRandom);
      // A reader with another key: no session, and nothing said about either key.
      if (!osdp::SameBytes(client, std::span(reply.data).subspan(16, 16))) return Exchanged::Bad;
      MoveTo(r, ReaderState::Cryptogram);
      return outcome;
    }

    case ReaderState::Cryptogram: {
      const osdp::Block server = osdp::ServerCryptogram(start.keys, start.cpRandom, start.pdRandom);
      outcome = link_.Transact(address, r, cmd::kScrypt, server, reply, deadline,
                               secureBlock(osdp::scs::k13));
      if (outcome != Exchanged::Reply) return outcome;
      const osdp::Block rmac = osdp::InitialRmac(start.keys, server);
      // The reader must both report acceptance and return the same R-MAC as computed here; either
      // one alone gives no session.
      if (reply.code != rep::kRmacI || !reply.security || reply.security->data.empty() ||
          reply.security->data[0] != osdp::scs::kAccepted || !osdp::SameBytes(rmac, reply.data)) {
        return Exchanged::Bad;
      }
      // The keys can be moved out because Online ends BringOnline's loop, and `start` with it.
      r.channel.Establish(std::move(start.keys), rmac);
      MoveTo(r, ReaderState::Online);
      return outcome;
    }

    case ReaderState::Offline:
    case ReaderState::Online:
      break;
  }
  return Exchanged::Bad;
}

Exchanged ReaderSession::Command(std::uint8_t address, PanelReader& r, std::uint8_t code,
                                 std::span<const std::uint8_t> data, Packet& reply,
                                 Clock::time_point deadline) {
  // At most once round: a reader that answers "sequence" or "security" is brought back and
  // asked again.
  for (int round = 0; round < 2; ++round) {
    if (r.state != ReaderState::Online) {
      const Exchanged online = BringOnline(address, r, deadline);
      if (online != Exchanged::Reply) return online;
    }
    const Exchanged outcome = link_.Transact(address, r, code, data, reply, deadline);
    if (outcome == Exchanged::Gone) return outcome;
    if (outcome != Exchanged::Reply) {
      MoveTo(r, ReaderState::Offline);
      return outcome;
    }
    // A NAK without an error code cannot ask for a new start, so it goes to the caller as it is.
    const bool nak = reply.code == rep::kNak && !reply.data.empty();
    const bool resync =
        nak &&
        (reply.data[0] == osdp::nak::kSequence || reply.data[0] == osdp::nak::kNoSecurity ||
         reply.data[0] == osdp::nak::kNeedsSecurity || (r.channel.active() && !reply.security));
    if (!resync) return outcome;
    // Being Offline sends the next round through BringOnline before the same command goes out
    // again.
    MoveTo(r, ReaderState::Offline);
  }
  // Both rounds ended with the reader asking to start again; it is left Offline.
  return Exchanged::Bad;
}

}  // namespace kavro::k2k
