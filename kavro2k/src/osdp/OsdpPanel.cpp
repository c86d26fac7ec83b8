#include "OsdpPanel.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "common/osdp/Codes.h"
#include "common/osdp/Scanner.h"
#include "common/protocol/Commands.h"
#include "common/protocol/DisplayMessage.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {

namespace {

namespace cmd = osdp::command;
namespace rep = osdp::reply;
using osdp::Packet;

// A reader must start its reply within this time of the end of a command.
constexpr std::chrono::milliseconds kReplyDelay{200};
// The longest reply the console's commands can get, for its wire time.
constexpr std::size_t kLongestReply = 128;
constexpr std::chrono::microseconds kSendAllowance{50'000};
// A command that got no valid reply goes out once more before the reader counts as lost.
constexpr int kAttempts = 2;
// How often a busy reader is asked again, and after what pause.
constexpr int kBusyRetries = 5;
constexpr std::chrono::milliseconds kBusyPause{50};
constexpr std::uint8_t kDefaultRelaySeconds = 2;
constexpr std::uint8_t kShortBeepTenths = 2;
constexpr std::uint8_t kLongBeepTenths = 10;
constexpr std::size_t kColumns = protocol::kDisplayColumns;

// Readers' addresses run 1..126 (127 is the broadcast address).
bool AddressValid(std::uint8_t address) {
  return address >= 1 && address <= 126;
}

std::uint8_t NextSequence(std::uint8_t sequence) {
  return static_cast<std::uint8_t>(sequence % 3 + 1);
}

bool Dated(std::span<const std::uint8_t> line) {
  return !line.empty() && line[0] == protocol::kDateMarker;
}

// A display line as the terminal shows it: a leading date marker becomes the date and time
// in the first 14 cells, the line's own text follows up to 16 cells.
std::vector<std::uint8_t> ShownLine(std::span<const std::uint8_t> line, bool firstLine,
                                    std::time_t now) {
  std::vector<std::uint8_t> out;
  std::size_t from = 0;
  if (firstLine && Dated(line)) {
    const std::string date = protocol::DateText(now);
    out.assign(date.begin(), date.end());
    from = 1;
  }
  for (std::size_t i = from; i < line.size() && out.size() < kColumns; ++i) out.push_back(line[i]);
  return out;
}

}  // namespace

OsdpPanel::OsdpPanel(PortOpener& ports, LineClock& clock, OsdpSettings settings)
    : line_(ports), clock_(clock), settings_(std::move(settings)) {}

OsdpPanel::~OsdpPanel() = default;

OsdpPanel::Reader& OsdpPanel::reader(std::uint8_t address) {
  auto& slot = readers_[address];
  if (!slot) slot = std::make_unique<Reader>();
  return *slot;
}

// The line: opened, gone, reopened by the calls that use it, closed.

OpenResult OsdpPanel::Open(const PortDescription& port, std::uint32_t speed) {
  Close();
  return line_.Open(port, PortOptions{speed, settings_.direction});
}

void OsdpPanel::Close() {
  line_.Close();
  for (auto& slot : readers_) slot.reset();
}

void OsdpPanel::DeviceGone() {
  line_.Gone();
  for (auto& slot : readers_) {
    if (slot) MoveTo(*slot, State::Offline);
  }
}

// The readers' states.

void OsdpPanel::MoveTo(Reader& r, State next) {
  switch (next) {
    case State::Offline:
      // A reader that was in step (Capabilities on) is counted as lost.
      if (r.state != State::Offline && r.state != State::Identifying) ++counters_.readersLost;
      r.channel.Drop();
      // Perhaps restarted meanwhile: it is given the standard message whole when back.
      if (r.standing) r.standing->whole = true;
      break;
    case State::Identifying:
      r.sequence = 0;  // sequence 0 starts the reader afresh
      r.crc = true;
      break;
    case State::Capabilities:
    case State::Challenge:
    case State::Cryptogram:
    case State::Online:
      break;
  }
  r.state = next;
}

OsdpCounters OsdpPanel::counters() const {
  OsdpCounters out = counters_;
  for (const auto& slot : readers_) {
    if (slot) out.badParity += slot->events.badParity();
  }
  return out;
}

bool OsdpPanel::online(std::uint8_t address) const {
  return address < readers_.size() && readers_[address] &&
         readers_[address]->state == State::Online;
}

bool OsdpPanel::secure(std::uint8_t address) const {
  return online(address) && readers_[address]->channel.active();
}

OsdpPanel::Exchanged OsdpPanel::Exchange(std::uint8_t address, Reader& r,
                                         const std::vector<std::uint8_t>& wire,
                                         std::uint8_t sequence, Packet& reply) {
  SerialPort& port = line_.port();
  const std::uint32_t speed = line_.options().speed;
  // Flush input to drop any late or stray bytes before we ask.
  if (port.FlushInput() != IoResult::Ok) return Exchanged::Gone;
  const auto writeStarted = clock_.Now();
  const auto onTheLine = protocol::WireTime(wire.size(), speed);
  const auto sendDeadline = writeStarted + onTheLine + kSendAllowance;
  IoResult io = port.Write(wire, sendDeadline);
  if (io == IoResult::Ok) io = port.Drain(sendDeadline);
  if (io == IoResult::Gone) return Exchanged::Gone;
  if (io == IoResult::Timeout) return Exchanged::Bad;
  const auto deadline = std::max(clock_.Now(), writeStarted + onTheLine) + kReplyDelay +
                        settings_.networkAllowance + protocol::WireTime(kLongestReply, speed);

  osdp::Scanner scanner;
  bool heard = false, answered = false;
  const auto onPacket = [&](std::span<const std::uint8_t> bytes) {
    auto packet = osdp::ParsePacket(bytes);
    if (!packet) {
      ++counters_.badChecks;
      heard = true;
      return false;
    }
    // Our own command echoed by a two-wire line is not a reply.
    if (!packet->reply) return false;
    heard = true;
    if (packet->address != address) return false;
    // osdp_BUSY comes in the clear with sequence 0; a NAK may carry the reader's own count
    // (a sequence error is just that), so it is taken whatever its number.
    const bool busy = packet->code == rep::kBusy && !packet->security && packet->data.empty();
    const bool nak = packet->code == rep::kNak;
    if (packet->sequence != sequence && !(busy && packet->sequence == 0) && !nak) return false;
    if (r.channel.active() && packet->security) {
      switch (r.channel.Open(bytes, *packet)) {
        case osdp::SecureChannel::Opened::Ok:
          break;
        case osdp::SecureChannel::Opened::BadMac:
        case osdp::SecureChannel::Opened::BadData:
          ++counters_.badMacs;
          return false;
        case osdp::SecureChannel::Opened::NotSecured:
          return false;
      }
    } else if (r.channel.active()) {
      // Only a NAK (the reader has dropped the session) or BUSY may come in the clear.
      if (!nak && !busy) return false;
    } else if (packet->hasMac()) {
      return false;  // a secured reply without a session to check it against
    }
    reply = std::move(*packet);
    answered = true;
    return true;
  };

  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    std::size_t got = 0;
    io = port.Read(chunk, deadline, got);
    if (io == IoResult::Gone) return Exchanged::Gone;
    if (io == IoResult::Timeout) {
      counters_.badChecks += scanner.badPackets();
      return heard || scanner.badPackets() > 0 || scanner.inPacket() ? Exchanged::Bad
                                                                     : Exchanged::NoResponse;
    }
    scanner.Push(std::span(chunk).first(got), onPacket);
    if (answered) {
      counters_.badChecks += scanner.badPackets();
      // The reader tells which check character it wants by the one it answers with.
      r.crc = reply.crc;
      return Exchanged::Reply;
    }
  }
}

OsdpPanel::Exchanged OsdpPanel::Transact(std::uint8_t address, Reader& r, std::uint8_t code,
                                         std::span<const std::uint8_t> data, Packet& reply,
                                         std::optional<osdp::SecurityBlock> handshake) {
  const bool inStep = r.state != State::Offline && r.state != State::Identifying;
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
    outcome = Exchange(address, r, wire, sequence, reply);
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
      clock_.SleepUntil(clock_.Now() + kBusyPause);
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

OsdpPanel::Exchanged OsdpPanel::BringOnline(std::uint8_t address, Reader& r) {
  MoveTo(r, State::Identifying);
  SecureStart start;
  while (r.state != State::Online) {
    const Exchanged outcome = Step(address, r, start);
    if (outcome != Exchanged::Reply) {
      MoveTo(r, State::Offline);
      return outcome;
    }
  }
  return Exchanged::Reply;
}

OsdpPanel::Exchanged OsdpPanel::Step(std::uint8_t address, Reader& r, SecureStart& start) {
  const std::array<std::uint8_t, 1> standard{0};
  const auto secureBlock = [&](std::uint8_t type) {
    return osdp::SecurityBlock{
        type, {start.installKey ? osdp::scs::kUsesDefaultKey : osdp::scs::kUsesScbk}};
  };
  Packet reply;
  Exchanged outcome = Exchanged::Bad;
  switch (r.state) {
    case State::Identifying:
      outcome = Transact(address, r, cmd::kId, standard, reply);
      if (outcome != Exchanged::Reply) return outcome;
      if (reply.code != rep::kPdid) return Exchanged::Bad;
      MoveTo(r, State::Capabilities);
      return outcome;

    case State::Capabilities: {
      outcome = Transact(address, r, cmd::kCap, standard, reply);
      if (outcome != Exchanged::Reply) return outcome;
      if (reply.code != rep::kPdcap) return Exchanged::Bad;
      const osdp::Capabilities caps = osdp::ParseCapabilities(reply.data);
      if (caps.crc) r.crc = *caps.crc;
      if (settings_.scbk) {
        start.key = &*settings_.scbk;
      } else if (caps.installMode) {
        // No key given and the reader is in install mode: a session with the install key.
        start.key = &osdp::kDefaultKey;
        start.installKey = true;
      }
      MoveTo(r, start.key ? State::Challenge : State::Online);
      return outcome;
    }

    case State::Challenge: {
      if (!settings_.random(start.cpRandom)) return Exchanged::Bad;
      outcome =
          Transact(address, r, cmd::kChlng, start.cpRandom, reply, secureBlock(osdp::scs::k11));
      if (outcome != Exchanged::Reply) return outcome;
      // cUID (8), RND.B (8), client cryptogram (16).
      if (reply.code != rep::kCcrypt || reply.data.size() != 32) return Exchanged::Bad;
      std::copy_n(reply.data.begin() + 8, 8, start.pdRandom.begin());
      start.keys = osdp::DeriveSessionKeys(*start.key, start.cpRandom);
      const osdp::Block client = osdp::ClientCryptogram(start.keys, start.cpRandom, start.pdRandom);
      // A reader with another key: no session, and nothing said about either key.
      if (!osdp::SameBytes(client, std::span(reply.data).subspan(16, 16))) return Exchanged::Bad;
      MoveTo(r, State::Cryptogram);
      return outcome;
    }

    case State::Cryptogram: {
      const osdp::Block server = osdp::ServerCryptogram(start.keys, start.cpRandom, start.pdRandom);
      outcome = Transact(address, r, cmd::kScrypt, server, reply, secureBlock(osdp::scs::k13));
      if (outcome != Exchanged::Reply) return outcome;
      const osdp::Block rmac = osdp::InitialRmac(start.keys, server);
      if (reply.code != rep::kRmacI || !reply.security || reply.security->data.empty() ||
          reply.security->data[0] != osdp::scs::kAccepted || !osdp::SameBytes(rmac, reply.data)) {
        return Exchanged::Bad;
      }
      r.channel.Establish(std::move(start.keys), rmac);
      MoveTo(r, State::Online);
      return outcome;
    }

    case State::Offline:
    case State::Online:
      break;
  }
  return Exchanged::Bad;
}

OsdpPanel::Exchanged OsdpPanel::Command(std::uint8_t address, std::uint8_t code,
                                        std::span<const std::uint8_t> data, Packet& reply) {
  Reader& r = reader(address);
  // At most once round: a reader that answers "sequence" or "security" is brought back and
  // asked again.
  for (int round = 0; round < 2; ++round) {
    if (r.state != State::Online) {
      const Exchanged online = BringOnline(address, r);
      if (online == Exchanged::Gone) DeviceGone();
      if (online != Exchanged::Reply) return online;
    }
    const Exchanged outcome = Transact(address, r, code, data, reply);
    if (outcome == Exchanged::Gone) {
      DeviceGone();
      return outcome;
    }
    if (outcome != Exchanged::Reply) {
      MoveTo(r, State::Offline);
      return outcome;
    }
    const bool nak = reply.code == rep::kNak && !reply.data.empty();
    const bool resync =
        nak &&
        (reply.data[0] == osdp::nak::kSequence || reply.data[0] == osdp::nak::kNoSecurity ||
         reply.data[0] == osdp::nak::kNeedsSecurity || (r.channel.active() && !reply.security));
    if (!resync) return outcome;
    MoveTo(r, State::Offline);
  }
  return Exchanged::Bad;
}

Outcome OsdpPanel::CommandOutcome(std::uint8_t address, std::uint8_t code,
                                  std::span<const std::uint8_t> data) {
  Packet reply;
  switch (Command(address, code, data, reply)) {
    case Exchanged::Reply:
      // osdp_OUT may be answered with the outputs' status instead of an ACK.
      if (reply.code == rep::kAck || (code == cmd::kOut && reply.code == rep::kOstatr)) {
        return Outcome::Accepted;
      }
      if (reply.code == rep::kNak) return Outcome::Refused;
      return Outcome::Failure;
    case Exchanged::NoResponse:
      return Outcome::NoResponse;
    case Exchanged::Bad:
    case Exchanged::Gone:
      break;
  }
  return Outcome::Failure;
}

Outcome OsdpPanel::Send(std::uint8_t address, std::uint8_t command,
                        std::span<const std::uint8_t> data) {
  if (!AddressValid(address)) return Outcome::BadAddress;
  if (!isOpen()) return Outcome::NotOpen;
  const protocol::Command* entry = protocol::FindCommand(command);
  if (entry == nullptr || entry->dataLength != data.size() ||
      entry->onReader == protocol::OnReader::Refused) {
    return Outcome::Refused;
  }
  if (!line_.Reopen()) return Outcome::Failure;
  Reader& r = reader(address);
  using protocol::Action;
  switch (entry->action) {
    case Action::RelayTimed:
      return CommandOutcome(address, cmd::kOut,
                            osdp::OutRecord(entry->relay, osdp::kOutPulse,
                                            static_cast<std::uint16_t>(r.relaySeconds * 10)));
    case Action::RelayOn:
      return CommandOutcome(address, cmd::kOut,
                            osdp::OutRecord(entry->relay, osdp::kOutPermanentOn, 0));
    case Action::RelayOff:
      return CommandOutcome(address, cmd::kOut,
                            osdp::OutRecord(entry->relay, osdp::kOutPermanentOff, 0));
    case Action::ShortBeep:
      return CommandOutcome(address, cmd::kBuz, osdp::BuzzRecord(kShortBeepTenths));
    case Action::LongBeep:
      return CommandOutcome(address, cmd::kBuz, osdp::BuzzRecord(kLongBeepTenths));
    case Action::GeneralConfig:
      // Kept: the relay time (byte 4, seconds) is what OSDP can use of it.
      r.relaySeconds = data[4] != 0 ? data[4] : kDefaultRelaySeconds;
      return Outcome::Accepted;
    case Action::InputConfig:
      r.events.Configure(data.first<protocol::kInputConfigLength>());
      return Outcome::Accepted;
    case Action::Message:
      return ShowMessage(address, data);
    case Action::ReleaseExit:
    case Action::ReleaseEntry:
    case Action::Poll:
      break;  // OnReader::Refused in the table
  }
  return Outcome::Refused;
}

Outcome OsdpPanel::ShowMessage(std::uint8_t address, std::span<const std::uint8_t> data) {
  const std::uint8_t time = data[protocol::kMessageTimeByte];
  const bool fixed = time == protocol::kFixedMessageTime;
  const std::time_t now = settings_.wallClock();
  std::vector<std::uint8_t> shown1;
  for (std::uint8_t row = 1; row <= 2; ++row) {
    const auto line = ShownLine(data.subspan((row - 1) * kColumns, kColumns), row == 1, now);
    const Outcome result =
        CommandOutcome(address, cmd::kText,
                       osdp::TextRecord(fixed ? osdp::kTextPermanent : osdp::kTextTemporary,
                                        fixed ? 0 : time, row, line));
    if (result != Outcome::Accepted) return result;
    if (row == 1) shown1 = line;
  }
  // A timed message leaves the standard one as it was; a new standard one replaces it.
  Reader& r = reader(address);
  if (fixed) r.standing = Reader::Standing{{data.begin(), data.begin() + 2 * kColumns}, shown1};
  return Outcome::Accepted;
}

OsdpPanel::Exchanged OsdpPanel::RefreshStanding(std::uint8_t address, Reader& r) {
  if (!r.standing || r.state != State::Online) return Exchanged::Reply;
  const std::time_t now = settings_.wallClock();
  const std::span<const std::uint8_t> lines = r.standing->lines;
  const auto line1 = ShownLine(lines.first(kColumns), true, now);
  const bool whole = r.standing->whole;
  if (!whole && line1 == r.standing->shown1) return Exchanged::Reply;
  for (std::uint8_t row = 1; row <= (whole ? 2 : 1); ++row) {
    const auto line = row == 1 ? line1 : ShownLine(lines.subspan(kColumns), false, now);
    Packet reply;
    const Exchanged outcome =
        Command(address, cmd::kText, osdp::TextRecord(osdp::kTextPermanent, 0, row, line), reply);
    if (outcome != Exchanged::Reply) return outcome;
  }
  // Shown, or refused (not asked again until the minute changes once more).
  if (r.standing) {
    r.standing->shown1 = line1;
    r.standing->whole = false;
  }
  return Exchanged::Reply;
}

Outcome OsdpPanel::TakeEvent(std::uint8_t address, std::uint8_t /*command*/,
                             std::span<std::uint8_t> record) {
  if (!AddressValid(address)) return Outcome::BadAddress;
  if (!isOpen()) return Outcome::NotOpen;
  Reader& r = reader(address);
  const auto deliver = [&] {
    const EventRecord event = r.events.Pop();
    std::copy_n(event.begin(), std::min(record.size(), event.size()), record.begin());
    return Outcome::Event;
  };
  r.events.Tick(clock_.Now());
  if (!r.events.empty()) return deliver();
  if (!line_.Reopen()) return Outcome::Failure;
  // One command at a time still: the date's line first, when due, then the poll.
  Exchanged outcome = RefreshStanding(address, r);
  Packet reply;
  if (outcome == Exchanged::Reply) outcome = Command(address, cmd::kPoll, {}, reply);
  switch (outcome) {
    case Exchanged::Reply:
      break;
    case Exchanged::NoResponse:
      return Outcome::NoResponse;
    case Exchanged::Bad:
    case Exchanged::Gone:
      return Outcome::Failure;
  }
  if (reply.code == rep::kNak) return Outcome::Refused;
  if (!r.events.Take(reply, clock_.Now()) && reply.code != rep::kAck && reply.code != rep::kBusy) {
    ++counters_.ignoredReplies;
  }
  r.events.Tick(clock_.Now());
  return r.events.empty() ? Outcome::NoEvent : deliver();
}

}  // namespace kavro::k2k
