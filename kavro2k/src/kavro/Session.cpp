#include "Session.h"

#include <algorithm>
#include <array>
#include <chrono>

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

}  // namespace

OpenResult Session::Open(const PortDescription& port, std::uint32_t speed) {
  Close();
  const OpenResult opened = line_.Open(port, PortOptions{speed, settings_.direction});
  if (opened != OpenResult::Ok) return opened;
  // A token another run of the host may have used just before is unlikely to be ours.
  resetToken_ = static_cast<std::uint8_t>(clock_.Now().time_since_epoch().count() >> 10);
  quietFrom_ = clock_.Now();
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
    if (!line_.Reopen()) return;
    if (PutInStep(static_cast<std::uint8_t>(address)) == Exchanged::Gone) {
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
  if (!line_.Reopen()) return Outcome::Failure;

  const auto failed = [](Exchanged e) {
    return e == Exchanged::NoResponse ? Outcome::NoResponse : Outcome::Failure;
  };

  Address& at = addresses_[address];
  Frame request = protocol::MakeRequest(address, command, data, false);
  const bool repeat = at.unanswered && at.unanswered->request == request &&
                      clock_.Now() - at.unanswered->at <= kRetryWindow;
  if (at.state == AddressState::OutOfStep || (at.unanswered && !repeat)) {
    const Exchanged reset = PutInStep(address);
    if (reset != Exchanged::Valid) {
      if (reset == Exchanged::Gone) line_.Gone();
      return failed(reset);
    }
  }

  if (at.sequence) request.control |= protocol::kControlSequence;
  Frame reply;
  const Exchanged result = Exchange(request, expect, reply);
  if (result == Exchanged::Valid) {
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

Session::Exchanged Session::PutInStep(std::uint8_t address) {
  Address& at = addresses_[address];
  // The last reply taken answered the request before the current sequence bit. The terminal
  // learns from it whether the event it delivered last has reached us.
  const std::uint8_t taken = TookReply(at.state) ? static_cast<std::uint8_t>(at.sequence ? 0 : 1)
                                                 : protocol::kNothingTaken;
  Frame answer;
  const Exchanged reset =
      Exchange(protocol::MakeReset(address, ++resetToken_, taken), Expect::Command, answer);
  if (reset == Exchanged::Valid) {
    at.state = After(at.state, Answer::ResetAck);
    at.sequence = false;
    at.unanswered.reset();
  }
  return reset;
}

bool Session::Answers(const Frame& reply, const Frame& request, Expect expect) const {
  return reply.isReply() && reply.address == request.address &&
         reply.sequence() == request.sequence() && KindExpected(reply, request, expect);
}

Session::Exchanged Session::Exchange(const Frame& request, Expect expect, Frame& reply) {
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  const std::size_t size = protocol::EncodeFrame(request, wire);
  SerialPort& port = line_.port();
  const std::uint32_t speed = line_.options().speed;

  // Let the line go quiet, so a terminal's driver has let go of it, then flush
  // input to remove any stale or invalid data before we ask.
  clock_.SleepUntil(quietFrom_ + QuietTime(speed, settings_));
  if (port.FlushInput() != IoResult::Ok) return Exchanged::Gone;

  const Clock::time_point writeStarted = clock_.Now();
  const Clock::time_point sendDeadline = writeStarted + SendLimit(request, speed);
  IoResult io = port.Write(std::span(wire).first(size), sendDeadline);
  if (io == IoResult::Ok) io = port.Drain(sendDeadline);
  const Clock::time_point drained = clock_.Now();
  quietFrom_ = std::max(drained, writeStarted + protocol::WireTime(size, speed));
  if (io == IoResult::Gone) return Exchanged::Gone;
  if (io == IoResult::Timeout) return Exchanged::Bad;  // the line did not take the request

  const Clock::time_point replyDeadline =
      ReplyDeadline(request, speed, settings_, writeStarted, drained);
  // A network may hold back part of a reply as long as it may delay the reply.
  const auto gap = protocol::FrameGap(speed) + settings_.networkAllowance;
  // The first valid answer before the deadline wins. Anything else that comes
  // in meanwhile (a late reply to an earlier request, a reply for another
  // address, a damaged frame) is passed over: it only decides, if no answer
  // comes, between "nothing came back" and "something bad came back". Frames
  // without the reply bit are requests, our own echoed by a two-wire line or
  // another host's, and say nothing of the terminals: they are not "heard".
  protocol::FrameScanner scanner;
  std::size_t received = 0;  // bytes read
  std::size_t requests = 0;  // of them, in good request frames
  const auto onFrame = [&](const Frame& frame) {
    if (!frame.isReply()) {
      requests += FrameSize(frame);
      return false;
    }
    if (!Answers(frame, request, expect)) return false;
    reply = frame;
    return true;
  };
  std::array<std::uint8_t, protocol::kMaxFrame> chunk{};
  Clock::time_point lastByte = drained;
  for (;;) {
    // A frame that the line leaves unfinished for a frame gap will not be finished:
    // its bytes are searched again from the next start marker.
    const Clock::time_point wake =
        scanner.inFrame() ? std::min(replyDeadline, lastByte + gap) : replyDeadline;
    std::size_t got = 0;
    io = port.Read(chunk, wake, got);
    if (io == IoResult::Gone) return Exchanged::Gone;
    if (io == IoResult::Timeout) {
      if (scanner.Abandon(onFrame)) return Exchanged::Valid;
      if (clock_.Now() < replyDeadline) continue;
      return received > requests ? Exchanged::Bad : Exchanged::NoResponse;
    }
    lastByte = clock_.Now();
    quietFrom_ = lastByte;
    received += got;
    for (std::size_t i = 0; i < got; ++i) {
      if (scanner.Push(chunk[i], onFrame)) return Exchanged::Valid;
    }
  }
}

}  // namespace kavro::k2k
