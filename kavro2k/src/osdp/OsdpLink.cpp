#include "OsdpLink.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/osdp/Codes.h"
#include "common/osdp/Scanner.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {
namespace {

namespace rep = osdp::reply;
using osdp::Packet;

// A reader must start its reply within this time of the end of a command.
constexpr std::chrono::milliseconds kReplyDelay{200};
// The longest command the console's calls send and the longest reply they can get, for
// their wire time.
constexpr std::size_t kLongestPacket = 128;
// A command that got no valid reply goes out once more before the reader counts as lost.
constexpr int kAttempts = 2;
// How often a busy reader is asked again, and after what pause.
constexpr int kBusyRetries = 5;
constexpr std::chrono::milliseconds kBusyPause{50};

std::uint8_t NextSequence(std::uint8_t sequence) {
  return static_cast<std::uint8_t>(sequence % 3 + 1);
}

// OSDP's rules for a reply, as the line's exchange reads it: the first packet from the
// reader with the command's sequence number (or a BUSY, or a NAK whatever its number) that
// passes its check and, in a secure session, its MAC. Bad packets are counted; our own
// command echoed by a two-wire line is not heard.
class ReplyPackets final : public ReplyScanner {
 public:
  ReplyPackets(std::uint8_t address, PanelReader& r, std::uint8_t sequence, OsdpCounters& counters,
               Packet& reply)
      : address_(address), r_(r), sequence_(sequence), counters_(counters), reply_(reply) {}
  ~ReplyPackets() override { counters_.badChecks += scanner_.badPackets(); }

  bool Take(std::span<const std::uint8_t> bytes) override {
    return scanner_.Push(bytes,
                         [this](std::span<const std::uint8_t> packet) { return Found(packet); });
  }
  bool heard() const override { return heard_ || scanner_.badPackets() > 0 || scanner_.inPacket(); }

 private:
  bool Found(std::span<const std::uint8_t> bytes) {
    auto packet = osdp::ParsePacket(bytes);
    if (!packet) {
      ++counters_.badChecks;
      heard_ = true;
      return false;
    }
    if (!packet->reply) return false;
    heard_ = true;
    if (packet->address != address_) return false;
    // osdp_BUSY comes in the clear with sequence 0; a NAK may carry the reader's own count
    // (a sequence error is just that), so it is taken whatever its number.
    const bool busy = packet->code == rep::kBusy && !packet->security && packet->data.empty();
    const bool nak = packet->code == rep::kNak;
    if (packet->sequence != sequence_ && !(busy && packet->sequence == 0) && !nak) return false;
    if (r_.channel.active() && packet->security) {
      switch (r_.channel.Open(bytes, *packet)) {
        case osdp::SecureChannel::Opened::Ok:
          break;
        case osdp::SecureChannel::Opened::BadMac:
        case osdp::SecureChannel::Opened::BadData:
          ++counters_.badMacs;
          return false;
        case osdp::SecureChannel::Opened::NotSecured:
          return false;
      }
    } else if (r_.channel.active()) {
      // Only a NAK (the reader has dropped the session) or BUSY may come in the clear.
      if (!nak && !busy) return false;
    } else if (packet->hasMac()) {
      return false;  // a secured reply without a session to check it against
    }
    reply_ = std::move(*packet);
    return true;
  }

  std::uint8_t address_;
  PanelReader& r_;
  std::uint8_t sequence_;
  OsdpCounters& counters_;
  Packet& reply_;
  osdp::Scanner scanner_;
  bool heard_ = false;
};

}  // namespace

std::chrono::microseconds OsdpCallLimit(std::uint32_t speed, std::chrono::microseconds allowance) {
  const std::chrono::microseconds exchange = protocol::WireTime(kLongestPacket, speed) +
                                             kSendAllowance + kReplyDelay + allowance +
                                             protocol::WireTime(kLongestPacket, speed);
  return kCallExchanges * exchange;
}

Exchanged OsdpLink::Exchange(std::uint8_t address, PanelReader& r,
                             std::span<const std::uint8_t> wire, std::uint8_t sequence,
                             Packet& reply, Clock::time_point deadline) {
  const std::uint32_t speed = line_.options().speed;
  const ExchangeTimes times{{}, kReplyDelay + protocol::WireTime(kLongestPacket, speed)};
  Exchanged outcome = Exchanged::Gone;
  {
    ReplyPackets replies(address, r, sequence, counters_, reply);
    outcome = exchange_.Run(line_.port(), speed, wire, times, replies, deadline);
  }
  // The reader tells which check character it wants by the one it answers with.
  if (outcome == Exchanged::Reply) r.crc = reply.crc;
  return outcome;
}

Exchanged OsdpLink::Transact(std::uint8_t address, PanelReader& r, std::uint8_t code,
                             std::span<const std::uint8_t> data, Packet& reply,
                             Clock::time_point deadline,
                             std::optional<osdp::SecurityBlock> handshake) {
  const bool inStep = r.inStep();
  const std::uint8_t sequence = inStep ? NextSequence(r.sequence) : r.sequence;
  r.sequence = sequence;
  Packet command;
  command.address = address;
  command.sequence = sequence;
  command.crc = r.crc;
  command.code = code;
  command.data.assign(data.begin(), data.end());
  command.security = std::move(handshake);
  // Sealed once: a repeat is the same bytes, so a reader that did answer the first time
  // sends its reply again instead of doing the command twice.
  std::vector<std::uint8_t> wire =
      r.channel.active() ? r.channel.Seal(command) : osdp::EncodePacket(command);
  if (wire.empty()) return Exchanged::Bad;

  Exchanged outcome = Exchanged::NoResponse;
  int busy = 0;
  // A reader not yet online is asked once per call: a missing one costs one reply delay.
  const int attempts = inStep ? kAttempts : 1;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    outcome = Exchange(address, r, wire, sequence, reply, deadline);
    if (outcome == Exchanged::Gone) return outcome;
    if (outcome != Exchanged::Reply) continue;
    if (reply.code == rep::kBusy) {
      // Not a lost exchange: the same bytes again after a pause, a few times.
      ++counters_.busyReplies;
      if (busy++ == kBusyRetries) return outcome;
      // A BUSY inside the session moved the MAC chain on: the command is sealed anew.
      if (reply.security && r.channel.active()) {
        wire = r.channel.Seal(command);
        if (wire.empty()) return Exchanged::Bad;
      }
      --attempt;
      clock_.SleepUntil(std::min(clock_.Now() + kBusyPause, deadline));
      continue;
    }
    const bool checkError =
        reply.code == rep::kNak && !reply.data.empty() && reply.data[0] == osdp::nak::kCheck;
    if (checkError && !inStep && command.crc && !r.channel.active()) {
      // A reader that only knows the checksum says so to the first command it gets.
      r.crc = command.crc = false;
      wire = osdp::EncodePacket(command);
      --attempt;
      continue;
    }
    if (checkError) {
      outcome = Exchanged::Bad;  // our packet came damaged: the same bytes again
      continue;
    }
    return outcome;
  }
  return outcome;
}

}  // namespace kavro::k2k
