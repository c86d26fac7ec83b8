#include "Session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "CallTiming.h"
#include "common/protocol/FrameScanner.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {
namespace {

using protocol::Frame;
using protocol::ReplyKind;

static_assert(kMaxBlock == protocol::kMaxData);

bool KindExpected(const Frame& reply, const Frame& request, Expect expect) {
  if (request.isReset()) {
    // Only the RESET ACK that echoes this RESET's token: no other answer can pass for it.
    return reply.kind() == ReplyKind::ResetAck && reply.length == 1 &&
           reply.data[0] == request.data[0];
  }
  switch (reply.kind()) {
    case ReplyKind::Nak:
      return reply.length == 0;
    case ReplyKind::Ack:
      return expect == Expect::Command && reply.length == 0;
    case ReplyKind::Event:
      return expect == Expect::Poll && reply.length == protocol::kEventRecordSize;
    case ReplyKind::NoEvent:
      return expect == Expect::Poll && reply.length == 0;
    case ReplyKind::ResetAck:
      return false;
  }
  return false;
}

// What a valid reply answers; an event's record (as much as `record` holds) goes to `record`.
Outcome Answered(const Frame& reply, std::span<std::uint8_t> record) {
  switch (reply.kind()) {
    case ReplyKind::Ack:
      return Outcome::Accepted;
    case ReplyKind::Event: {
      const auto payload = reply.payload();
      std::copy_n(payload.begin(), std::min(payload.size(), record.size()), record.begin());
      return Outcome::Event;
    }
    case ReplyKind::NoEvent:
      return Outcome::NoEvent;
    case ReplyKind::Nak:
    case ReplyKind::ResetAck:
      break;
  }
  return Outcome::Refused;
}

bool Answers(const Frame& reply, const Frame& request, Expect expect) {
  return reply.isReply() && reply.address == request.address &&
         reply.sequence() == request.sequence() && KindExpected(reply, request, expect);
}

// The Kavro protocol's rules for a reply, as the line's exchange reads it. The first valid
// answer wins. Anything else that comes in meanwhile (a late reply to an earlier request, a
// reply for another address, a damaged frame) is passed over: it only decides, if no answer
// comes, between "nothing came back" and "something bad came back". Frames without the
// reply bit are requests, our own echoed by a two-wire line or another host's, and say
// nothing of the terminals: they are not "heard".
class ReplyFrames final : public ReplyScanner {
 public:
  ReplyFrames(const Frame& request, Expect expect, std::uint32_t speed, Frame& reply)
      : request_(request), expect_(expect), speed_(speed), reply_(reply) {}

  bool Take(std::span<const std::uint8_t> bytes) override {
    received_ += bytes.size();
    for (const std::uint8_t byte : bytes) {
      if (scanner_.Push(byte, [this](const Frame& frame) { return Found(frame); })) return true;
    }
    return false;
  }
  // A frame that the line leaves unfinished for a frame gap will not be finished: its
  // bytes are searched again from the next start marker.
  std::optional<std::chrono::microseconds> gap() const override {
    if (!scanner_.inFrame()) return std::nullopt;
    return protocol::FrameGap(speed_);
  }
  bool GiveUpUnfinished() override {
    return scanner_.Abandon([this](const Frame& frame) { return Found(frame); });
  }
  bool heard() const override { return received_ > requests_; }

 private:
  bool Found(const Frame& frame) {
    if (!frame.isReply()) {
      requests_ += FrameSize(frame);
      return false;
    }
    if (!Answers(frame, request_, expect_)) return false;
    reply_ = frame;
    return true;
  }

  const Frame& request_;
  Expect expect_;
  std::uint32_t speed_;
  Frame& reply_;
  protocol::FrameScanner scanner_;
  std::size_t received_ = 0;  // bytes read
  std::size_t requests_ = 0;  // of them, in good request frames
};

}  // namespace

OpenResult Session::Open(const PortDescription& port, std::uint32_t speed) {
  Close();
  const OpenResult opened =
      line_.Open(port, PortOptions{speed, settings_.direction}, clock_.Now() + kOpenLimit);
  if (opened != OpenResult::Ok) return opened;
  // A token another run of the host may have used just before is unlikely to be ours.
  resetToken_ = static_cast<std::uint8_t>(clock_.Now().time_since_epoch().count() >> 10);
  exchange_.Opened();
  return OpenResult::Ok;
}

void Session::Close() {
  ConfirmEvents();
  line_.Close();
  addresses_.fill(Address{});
}

void Session::ConfirmEvents() {
  for (std::size_t address = 1; address < addresses_.size(); ++address) {
    if (addresses_[address].state != AddressState::EventUnconfirmed) continue;
    // A close never waits on the network: with its connection lost, the terminal keeps the
    // event and gives it again to whoever polls it next, as with a device that is gone.
    if (line_.gone() && !line_.reopensAtOnce()) return;
    if (!line_.Reopen(clock_.Now() + kOpenLimit)) return;
    const auto reset = protocol::MakeReset(static_cast<std::uint8_t>(address), 0);
    const Clock::time_point deadline =
        clock_.Now() +
        ExchangeLimit(reset, line_.options().speed, settings_, line_.replyAllowance());
    if (PutInStep(static_cast<std::uint8_t>(address), deadline) == Exchanged::Gone) {
      line_.Gone();
      return;
    }
  }
}

Outcome Session::Send(std::uint8_t address, std::uint8_t command,
                      std::span<const std::uint8_t> data) {
  return Call(address, command, data, Expect::Command, {});
}

Outcome Session::TakeEvent(std::uint8_t address, std::uint8_t command,
                           std::span<std::uint8_t> record) {
  return Call(address, command, {}, Expect::Poll, record);
}

Outcome Session::Call(std::uint8_t address, std::uint8_t command,
                      std::span<const std::uint8_t> data, Expect expect,
                      std::span<std::uint8_t> record) {
  if (address == 0) return Outcome::BadAddress;
  if (!line_.opened()) return Outcome::NotOpen;

  // The call's deadline, taken once: its two exchanges, and a reconnection first when the
  // connection was lost.
  const Clock::time_point start = clock_.Now();
  Frame request = protocol::MakeRequest(address, command, data, false);
  const Clock::time_point deadline =
      start + (line_.gone() ? kOpenLimit : Clock::duration::zero()) +
      CallLimit(request, line_.options().speed, settings_, line_.replyAllowance());
  if (!line_.Reopen(start + kOpenLimit)) return Outcome::Failure;

  const auto failed = [](Exchanged e) {
    return e == Exchanged::NoResponse ? Outcome::NoResponse : Outcome::Failure;
  };

  Address& at = addresses_[address];
  const bool repeat = at.unanswered && at.unanswered->request == request &&
                      start - at.unanswered->at <= kRetryWindow;
  if (at.state == AddressState::OutOfStep || (at.unanswered && !repeat)) {
    const Exchanged reset = PutInStep(address, deadline);
    if (reset != Exchanged::Reply) {
      if (reset == Exchanged::Gone) line_.Gone();
      return failed(reset);
    }
  }

  if (at.sequence) request.control |= protocol::kControlSequence;
  Frame reply;
  const Exchanged result = Exchange(request, expect, reply, deadline);
  if (result == Exchanged::Reply) {
    at.sequence = !at.sequence;
    at.state = After(at.state, reply.kind() == ReplyKind::Event ? Answer::Event : Answer::Reply);
    at.unanswered.reset();
    return Answered(reply, record);
  }
  // The request may have reached the terminal even when the device went away while
  // it waited for the answer: held as unanswered like any other, so that a different
  // request after the device is back is preceded by a RESET that keeps an event the
  // terminal may have delivered into the void.
  if (result == Exchanged::Gone) line_.Gone();
  at.state = After(at.state, Answer::None);
  request.control = 0;
  at.unanswered = Unanswered{request, clock_.Now()};
  return failed(result);
}

Exchanged Session::PutInStep(std::uint8_t address, Clock::time_point deadline) {
  Address& at = addresses_[address];
  // The last reply taken answered the request before the current sequence bit. The terminal
  // learns from it whether the event it delivered last has reached us.
  const std::uint8_t taken = TookReply(at.state) ? static_cast<std::uint8_t>(at.sequence ? 0 : 1)
                                                 : protocol::kNothingTaken;
  Frame answer;
  const Exchanged reset = Exchange(protocol::MakeReset(address, ++resetToken_, taken),
                                   Expect::Command, answer, deadline);
  if (reset == Exchanged::Reply) {
    at.state = After(at.state, Answer::ResetAck);
    at.sequence = false;
    at.unanswered.reset();
  }
  return reset;
}

Exchanged Session::Exchange(const Frame& request, Expect expect, Frame& reply,
                            Clock::time_point deadline) {
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  const std::size_t size = protocol::EncodeFrame(request, wire);
  const std::uint32_t speed = line_.options().speed;
  ReplyFrames replies(request, expect, speed, reply);
  const ExchangeTimes times{QuietTime(speed, settings_), ReplyWait(request, speed, settings_)};
  return exchange_.Run(line_.port(), speed, std::span(wire).first(size), times, replies, deadline);
}

}  // namespace kavro::k2k
