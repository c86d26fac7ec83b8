#include "OsdpReader.h"

#include <algorithm>
#include <utility>

#include "common/osdp/Card.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Messages.h"

namespace kavro::sim {

namespace {

namespace cmd = osdp::command;
namespace rep = osdp::reply;
using osdp::Packet;

std::uint8_t NextSequence(std::uint8_t sequence) {
  return static_cast<std::uint8_t>(sequence % 3 + 1);
}

std::string Digits(const EventRecord& record) {
  std::string digits;
  for (std::size_t i = 2; i < record.size() && record[i] <= 9; ++i) {
    digits += static_cast<char>('0' + record[i]);
  }
  return digits;
}

}  // namespace

OsdpReader::OsdpReader(Terminal& terminal, const OsdpReaderOptions& options)
    : terminal_(terminal), options_(options) {}

Packet OsdpReader::Reply(std::uint8_t code, std::vector<std::uint8_t> data) const {
  Packet reply;
  reply.address = current_.address;
  reply.reply = true;
  reply.sequence = current_.sequence;
  reply.crc = current_.crc;
  reply.code = code;
  reply.data = std::move(data);
  return reply;
}

Packet OsdpReader::Nak(std::uint8_t reason) const {
  terminal_.Say("osdp nak " + std::to_string(reason));
  return Reply(rep::kNak, {reason});
}

std::optional<std::vector<std::uint8_t>> OsdpReader::Handle(std::span<const std::uint8_t> bytes,
                                                            Clock::time_point now) {
  auto parsed = osdp::ParsePacket(bytes);
  if (!parsed || parsed->reply || terminal_.silent()) return std::nullopt;
  terminal_.Tick(now);
  Packet command = std::move(*parsed);
  current_ = command;

  const std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  if (command.sequence != 0 && lastSequence_ == command.sequence && raw == lastCommand_) {
    terminal_.Say("repeat");
    return lastReply_;
  }
  if (command.sequence == 0) {
    // The CP starts afresh: no session, any sequence from here. An event delivered but
    // never confirmed stays at the head of the queue and goes out again.
    if (channel_.active() || lastSequence_) terminal_.Say("osdp reset");
    channel_.Drop();
    pending_.reset();
    deliveredEvent_ = false;
  } else if (!lastSequence_ || command.sequence != NextSequence(*lastSequence_)) {
    return osdp::EncodePacket(Nak(osdp::nak::kSequence));
  } else if (deliveredEvent_) {
    // The CP moved on past the reply that carried it.
    terminal_.ConfirmEvent();
    deliveredEvent_ = false;
  }

  bool sealReply = false;
  Packet reply;
  if (channel_.active() && command.hasMac()) {
    if (channel_.Open(bytes, command) != osdp::SecureChannel::Opened::Ok) {
      terminal_.Say("osdp bad mac");
      channel_.Drop();
      reply = Nak(osdp::nak::kNeedsSecurity);
    } else {
      sealReply = true;
      reply = Carry(command, now);
    }
  } else if (channel_.active() && command.code != cmd::kChlng) {
    // A session is up: everything else must come secured.
    channel_.Drop();
    reply = Nak(osdp::nak::kNeedsSecurity);
  } else {
    reply = Carry(command, now);
  }

  std::vector<std::uint8_t> out = sealReply ? channel_.Seal(reply) : osdp::EncodePacket(reply);
  if (pending_ && reply.code == rep::kRmacI && !reply.data.empty()) {
    channel_.Establish(std::move(pending_->keys), [&] {
      osdp::Block rmac{};
      std::copy_n(reply.data.begin(), rmac.size(), rmac.begin());
      return rmac;
    }());
    pending_.reset();
    terminal_.Say("osdp secure");
  }
  lastSequence_ = command.sequence;
  lastCommand_ = raw;
  lastReply_ = out;
  return out;
}

Packet OsdpReader::Carry(const Packet& command, Clock::time_point now) {
  const bool needsSecure = options_.scbk != nullptr && !channel_.active();
  switch (command.code) {
    case cmd::kId:
      terminal_.Say("osdp id");
      // Vendor code, model, version, serial number (low byte first), firmware.
      return Reply(rep::kPdid, {0x4B, 0x56, 0x52, 1, 1, terminal_.address(), 0, 0, 0, 1, 0, 0});
    case cmd::kCap: {
      terminal_.Say("osdp cap");
      const bool secure = options_.scbk != nullptr || options_.install;
      return Reply(rep::kPdcap, {1,
                                 1,
                                 2,  // inputs: two (the turnstile's entry and exit)
                                 2,
                                 1,
                                 2,  // outputs: two relays
                                 3,
                                 1,
                                 0,  // card data as raw bits
                                 5,
                                 1,
                                 1,  // a beeper
                                 6,
                                 1,
                                 1,  // one 2 x 16 display
                                 8,
                                 1,
                                 0,  // CRC-16
                                 9,
                                 static_cast<std::uint8_t>(secure ? 1 : 0),
                                 static_cast<std::uint8_t>(options_.install && !options_.scbk)});
    }
    case cmd::kChlng:
      return Challenge(command);
    case cmd::kScrypt:
      return ServerCryptogram(command);
    case cmd::kPoll:
      if (needsSecure) return Nak(osdp::nak::kNeedsSecurity);
      return Poll();
    default:
      if (needsSecure) return Nak(osdp::nak::kNeedsSecurity);
      if (command.code != cmd::kOut && command.code != cmd::kBuz && command.code != cmd::kText) {
        return Nak(osdp::nak::kUnknown);
      }
      return CarryOut(command, now) ? Reply(rep::kAck) : Nak(osdp::nak::kLength);
  }
}

bool OsdpReader::CarryOut(const Packet& command, Clock::time_point now) {
  const auto& d = command.data;
  switch (command.code) {
    case cmd::kOut:
      if (d.empty() || d.size() % 4 != 0) return false;
      for (std::size_t at = 0; at < d.size(); at += 4) {
        if (d[at] > 1) return false;
      }
      for (std::size_t at = 0; at < d.size(); at += 4) {
        const int output = d[at];
        const std::uint8_t control = d[at + 1];
        const int tenths = d[at + 2] | (d[at + 3] << 8);
        if (control == osdp::kOutPulse) {
          terminal_.PulseRelay(output, std::chrono::milliseconds(100 * tenths), now);
        } else if (control == 2 || control == 4) {
          terminal_.SwitchRelay(output, true);
        } else if (control == 1 || control == 3) {
          terminal_.SwitchRelay(output, false);
        }
      }
      return true;
    case cmd::kBuz:
      if (d.size() != 5) return false;
      if (d[1] != 1 && d[2] > 0) terminal_.Beep(d[2] > 5);
      return true;
    case cmd::kText: {
      // reader, command, seconds, row, column, length, text
      if (d.size() < 6 || d.size() != 6u + d[5] || d[3] < 1 || d[3] > 2) return false;
      const bool temporary = d[1] == 3 || d[1] == 4;
      terminal_.ShowRow(d[3], std::span(d).subspan(6),
                        temporary ? std::optional<int>(d[2]) : std::nullopt, now);
      return true;
    }
    default:
      return false;
  }
}

Packet OsdpReader::Poll() {
  if (!terminal_.events().empty()) {
    const EventRecord& event = terminal_.events().front();
    deliveredEvent_ = true;
    terminal_.Say("event sent " + DescribeEvent(event));
    switch (static_cast<EventSource>(event[0])) {
      case EventSource::Reader1:
      case EventSource::Reader2: {
        const osdp::CardBits bits = osdp::CardToBits(Digits(event));
        std::vector<std::uint8_t> data{
            static_cast<std::uint8_t>(
                event[0] == static_cast<std::uint8_t>(EventSource::Reader1) ? 0 : 1),
            static_cast<std::uint8_t>(bits.wiegand ? 1 : 0),
            static_cast<std::uint8_t>(bits.count & 0xFF),
            static_cast<std::uint8_t>(bits.count >> 8)};
        data.insert(data.end(), bits.bytes.begin(), bits.bytes.end());
        return Reply(rep::kRaw, data);
      }
      case EventSource::Keypad: {
        std::string keys = Digits(event);
        keys += static_cast<char>(event[1] == static_cast<std::uint8_t>(EventKind::Star)
                                      ? osdp::kKeyStar
                                      : osdp::kKeyHash);
        std::vector<std::uint8_t> data{0, static_cast<std::uint8_t>(keys.size())};
        data.insert(data.end(), keys.begin(), keys.end());
        return Reply(rep::kKeypad, data);
      }
      case EventSource::Turnstile:
        inputsHeld_ = true;
        return Reply(rep::kIstatr, {static_cast<std::uint8_t>(event[1] == 0 ? 1 : 0),
                                    static_cast<std::uint8_t>(event[1] == 1 ? 1 : 0)});
    }
  }
  if (inputsHeld_) {
    inputsHeld_ = false;
    return Reply(rep::kIstatr, {0, 0});
  }
  return Reply(rep::kAck);
}

Packet OsdpReader::Challenge(const Packet& command) {
  if (!command.security || command.security->data.empty() || command.data.size() != 8) {
    return Nak(osdp::nak::kLength);
  }
  const bool useScbk = command.security->data[0] == osdp::scs::kUsesScbk;
  const secret::Key* key = nullptr;
  if (useScbk && options_.scbk) key = options_.scbk.get();
  if (!useScbk && options_.install && !options_.scbk) key = &osdp::kDefaultKey;
  if (key == nullptr) return Nak(osdp::nak::kNoSecurity);
  Pending pending;
  std::copy(command.data.begin(), command.data.end(), pending.cpRandom.begin());
  if (!osdp::RandomBytes(pending.pdRandom)) return Nak(osdp::nak::kCannotDo);
  pending.keys = osdp::DeriveSessionKeys(*key, pending.cpRandom);
  const osdp::Block client =
      osdp::ClientCryptogram(pending.keys, pending.cpRandom, pending.pdRandom);
  std::vector<std::uint8_t> data{'K', 'S', 'I', 'M', 0, 0, 0, terminal_.address()};
  data.insert(data.end(), pending.pdRandom.begin(), pending.pdRandom.end());
  data.insert(data.end(), client.begin(), client.end());
  pending_ = std::move(pending);
  Packet reply = Reply(rep::kCcrypt, data);
  reply.security = osdp::SecurityBlock{osdp::scs::k12, {command.security->data[0]}};
  return reply;
}

Packet OsdpReader::ServerCryptogram(const Packet& command) {
  if (!pending_ || command.data.size() != 16) return Nak(osdp::nak::kCannotDo);
  const osdp::Block expected =
      osdp::ServerCryptogram(pending_->keys, pending_->cpRandom, pending_->pdRandom);
  Packet reply = Reply(rep::kRmacI);
  if (!osdp::SameBytes(expected, command.data)) {
    terminal_.Say("osdp cryptogram refused");
    pending_.reset();
    reply.security = osdp::SecurityBlock{osdp::scs::k14, {0xFF}};
    return reply;
  }
  const osdp::Block rmac = osdp::InitialRmac(pending_->keys, expected);
  reply.data.assign(rmac.begin(), rmac.end());
  reply.security = osdp::SecurityBlock{osdp::scs::k14, {osdp::scs::kAccepted}};
  return reply;
}

}  // namespace kavro::sim
