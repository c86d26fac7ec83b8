/*
 * Turns the console's calls into OSDP commands for the readers on one line, and the replies into
 * outcomes and event records. Send and TakeEvent check the address and the open port, take one
 * deadline in StartCall, then pass their commands through Command to the session, which brings the
 * reader online if need be. A reader's record is made on first use and kept until Close, so a
 * reader that is lost keeps its relay time, queued events and standard message. When the session
 * reports Gone, the line and the readers are let go together.
 */
#include "OsdpPanel.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "ShownLine.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Messages.h"
#include "common/protocol/Commands.h"
#include "common/protocol/DisplayMessage.h"

namespace kavro::k2k {

namespace {

namespace cmd = osdp::command;
namespace rep = osdp::reply;
using osdp::Packet;

// Used when the general configuration gives a relay time of 0.
constexpr std::uint8_t kDefaultRelaySeconds = 2;
// In tenths of a second: 0.2 s here, and 1 s for the long beep.
constexpr std::uint8_t kShortBeepTenths = 2;
constexpr std::uint8_t kLongBeepTenths = 10;
constexpr std::size_t kColumns = protocol::kDisplayColumns;

// Readers' addresses run 1..126 (127 is the broadcast address).
bool AddressValid(std::uint8_t address) {
  return address >= 1 && address <= 126;
}

}  // namespace

// The members are built in the order the class declares them, since the link takes the line and
// the session takes the link. `settings` has been moved from by then, so the session must refer to
// settings_.
OsdpPanel::OsdpPanel(PortOpener& ports, LineClock& clock, OsdpSettings settings,
                     LineObserver& observer)
    : clock_(clock),
      settings_(std::move(settings)),
      line_(ports, clock, observer),
      link_(line_, clock, counters_, observer),
      session_(link_, settings_, counters_) {}

OsdpPanel::~OsdpPanel() = default;

// Makes the reader's record on first use, Offline and with default settings. The address is not
// checked here: callers must have it in 1..126. The array has 127 slots so that the address is the
// index, and slot 0 stays empty.
PanelReader& OsdpPanel::reader(std::uint8_t address) {
  auto& slot = readers_[address];
  if (!slot) slot = std::make_unique<PanelReader>();
  return *slot;
}

// The line: opened, gone, reopened by the calls that use it, closed.

OpenResult OsdpPanel::Open(const PortDescription& port, std::uint32_t speed) {
  // Done even if the new port then fails to open, so no reader keeps a sequence number or a secure
  // channel from the earlier line.
  Close();
  const OpenResult opened =
      line_.Open(port, PortOptions{speed, settings_.direction}, clock_.Now() + kOpenLimit);
  if (opened == OpenResult::Ok) link_.Opened();
  return opened;
}

void OsdpPanel::Close() {
  line_.Close();
  for (auto& slot : readers_) slot.reset();
}

bool OsdpPanel::StartCall(Clock::time_point& deadline) {
  const Clock::time_point start = clock_.Now();
  // A device that is gone adds the opening time to the budget. gone() is read before Reopen, so
  // that the deadline counts the opening about to be tried.
  deadline = start + (line_.gone() ? kOpenLimit : Clock::duration::zero()) +
             OsdpCallLimit(line_.options().speed, line_.replyAllowance());
  return line_.Reopen(start + kOpenLimit);
}

void OsdpPanel::DeviceGone() {
  line_.Gone();
  for (auto& slot : readers_) {
    // A reader the session has already taken Offline is not counted as lost a second time, for it
    // is no longer in step.
    if (slot) session_.MoveTo(*slot, ReaderState::Offline);
  }
}

OsdpCounters OsdpPanel::counters() const {
  OsdpCounters out = counters_;
  for (const auto& slot : readers_) {
    // Bad parity is counted by each reader's events. It is added to the copy, because adding it to
    // counters_ would count the same reads again on the next call.
    if (slot) out.badParity += slot->events.badParity();
  }
  return out;
}

bool OsdpPanel::online(std::uint8_t address) const {
  // Asking makes no record: an address out of range or never used is simply not online.
  return address < readers_.size() && readers_[address] &&
         readers_[address]->state == ReaderState::Online;
}

bool OsdpPanel::secure(std::uint8_t address) const {
  return online(address) && readers_[address]->channel.active();
}

Exchanged OsdpPanel::Command(std::uint8_t address, std::uint8_t code,
                             std::span<const std::uint8_t> data, Packet& reply,
                             Clock::time_point deadline) {
  const Exchanged outcome = session_.Command(address, reader(address), code, data, reply, deadline);
  if (outcome == Exchanged::Gone) DeviceGone();
  return outcome;
}

// The console's commands as OSDP commands.

Outcome OsdpPanel::CommandOutcome(std::uint8_t address, std::uint8_t code,
                                  std::span<const std::uint8_t> data, Clock::time_point deadline) {
  Packet reply;
  switch (Command(address, code, data, reply, deadline)) {
    case Exchanged::Reply:
      // osdp_OUT may be answered with the outputs' status instead of an ACK.
      if (reply.code == rep::kAck || (code == cmd::kOut && reply.code == rep::kOstatr)) {
        return Outcome::Accepted;
      }
      // The reader answered but will not do it; a reply of some other kind counts as Failure.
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
  // The code below relies on this length check: data[4], the input configuration's fixed span and
  // ShowMessage's offsets are read without another test.
  if (entry == nullptr || entry->dataLength != data.size() ||
      entry->onReader == protocol::OnReader::Refused) {
    return Outcome::Refused;
  }
  Clock::time_point deadline{};
  // Comes before the switch, so even the two configuration actions, which send nothing to the
  // reader, fail while the port cannot be opened again.
  if (!StartCall(deadline)) return Outcome::Failure;
  PanelReader& r = reader(address);
  using protocol::Action;
  switch (entry->action) {
    case Action::RelayTimed:
      // The pulse goes out in tenths of a second: 2 seconds become 20, and the largest byte, 255,
      // becomes 2550, well within 16 bits.
      return CommandOutcome(address, cmd::kOut,
                            osdp::OutRecord(entry->relay, osdp::kOutPulse,
                                            static_cast<std::uint16_t>(r.relaySeconds * 10)),
                            deadline);
    case Action::RelayOn:
      return CommandOutcome(address, cmd::kOut,
                            osdp::OutRecord(entry->relay, osdp::kOutPermanentOn, 0), deadline);
    case Action::RelayOff:
      return CommandOutcome(address, cmd::kOut,
                            osdp::OutRecord(entry->relay, osdp::kOutPermanentOff, 0), deadline);
    case Action::ShortBeep:
      return CommandOutcome(address, cmd::kBuz, osdp::BuzzRecord(kShortBeepTenths), deadline);
    case Action::LongBeep:
      return CommandOutcome(address, cmd::kBuz, osdp::BuzzRecord(kLongBeepTenths), deadline);
    case Action::GeneralConfig:
      // Kept: the relay time (byte 4, seconds) is what OSDP can use of it.
      r.relaySeconds = data[4] != 0 ? data[4] : kDefaultRelaySeconds;
      return Outcome::Accepted;
    case Action::InputConfig:
      r.events.Configure(data.first<protocol::kInputConfigLength>());
      return Outcome::Accepted;
    case Action::Message:
      return ShowMessage(address, data, deadline);
    case Action::ReleaseExit:
    case Action::ReleaseEntry:
    case Action::Poll:
      break;  // OnReader::Refused in the table
  }
  return Outcome::Refused;
}

// The standard message, and its date.

Outcome OsdpPanel::ShowMessage(std::uint8_t address, std::span<const std::uint8_t> data,
                               Clock::time_point deadline) {
  const std::uint8_t time = data[protocol::kMessageTimeByte];
  const bool fixed = time == protocol::kFixedMessageTime;
  const std::time_t now = settings_.wallClock();
  std::vector<std::uint8_t> shown1;
  for (std::uint8_t row = 1; row <= 2; ++row) {
    // Row 1 takes the 16 cells from offset 0 and row 2 the 16 from offset 16; only row 1 may start
    // with the date.
    const auto line = ShownLine(data.subspan((row - 1) * kColumns, kColumns), row == 1, now);
    const Outcome result =
        CommandOutcome(address, cmd::kText,
                       osdp::TextRecord(fixed ? osdp::kTextPermanent : osdp::kTextTemporary,
                                        fixed ? 0 : time, row, line),
                       deadline);
    if (result != Outcome::Accepted) return result;
    if (row == 1) shown1 = line;
  }
  // A timed message leaves the standard one as it was; a new standard one replaces it.
  PanelReader& r = reader(address);
  if (fixed) {
    // Keeps the rows as given, date marker included, so the text can be made again for a later
    // minute. shown1 is the row as it was sent, for RefreshStanding to compare with.
    r.standing = PanelReader::Standing{{data.begin(), data.begin() + 2 * kColumns}, shown1};
  }
  return Outcome::Accepted;
}

Exchanged OsdpPanel::RefreshStanding(std::uint8_t address, PanelReader& r,
                                     Clock::time_point deadline) {
  // Reply here means there is nothing to send and the poll may go ahead. A reader that is not
  // Online is left to that poll, which brings it back; its message goes out on a later TakeEvent.
  if (!r.standing || r.state != ReaderState::Online) return Exchanged::Reply;
  const std::time_t now = settings_.wallClock();
  const std::span<const std::uint8_t> lines = r.standing->lines;
  const auto line1 = ShownLine(lines.first(kColumns), true, now);
  const bool whole = r.standing->whole;
  // Without a date marker line1 stays equal to shown1, so such a message is sent again only to a
  // reader that was lost.
  if (!whole && line1 == r.standing->shown1) return Exchanged::Reply;
  for (std::uint8_t row = 1; row <= (whole ? 2 : 1); ++row) {
    const auto line = row == 1 ? line1 : ShownLine(lines.subspan(kColumns), false, now);
    Packet reply;
    const Exchanged outcome = Command(
        address, cmd::kText, osdp::TextRecord(osdp::kTextPermanent, 0, row, line), reply, deadline);
    // Returning before the update below makes a later call try again.
    if (outcome != Exchanged::Reply) return outcome;
  }
  // Shown, or refused (not asked again until the minute changes once more).
  if (r.standing) {
    r.standing->shown1 = line1;
    r.standing->whole = false;
  }
  return Exchanged::Reply;
}

// Events: those already taken from the reader first, then a poll.

Outcome OsdpPanel::TakeEvent(std::uint8_t address, std::uint8_t /*command*/,
                             std::span<std::uint8_t> record) {
  if (!AddressValid(address)) return Outcome::BadAddress;
  if (!isOpen()) return Outcome::NotOpen;
  PanelReader& r = reader(address);
  // Needs a queued event. Pop removes it whole: a shorter record gets only its first bytes, and a
  // longer one is left untouched past the event's end.
  const auto deliver = [&] {
    const EventRecord event = r.events.Pop();
    std::copy_n(event.begin(), std::min(record.size(), event.size()), record.begin());
    return Outcome::Event;
  };
  r.events.Tick(clock_.Now());
  // A waiting event is delivered without using the line, so the reader is polled again only when
  // its queue is empty.
  if (!r.events.empty()) return deliver();
  Clock::time_point deadline{};
  if (!StartCall(deadline)) return Outcome::Failure;
  // One command at a time still: the date's line first, when due, then the poll.
  Exchanged outcome = RefreshStanding(address, r, deadline);
  Packet reply;
  // A refresh that fails skips the poll, and its outcome decides what the call returns.
  if (outcome == Exchanged::Reply) outcome = Command(address, cmd::kPoll, {}, reply, deadline);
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
  // Take stands first in the test so that it is given each reply that gets here; an ACK or BUSY it
  // does not use is not counted as ignored.
  if (!r.events.Take(reply, clock_.Now()) && reply.code != rep::kAck && reply.code != rep::kBusy) {
    ++counters_.ignoredReplies;
  }
  // The exchange took time, so the clock is read again before looking for an event.
  r.events.Tick(clock_.Now());
  return r.events.empty() ? Outcome::NoEvent : deliver();
}

}  // namespace kavro::k2k
