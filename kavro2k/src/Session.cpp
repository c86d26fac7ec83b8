#include "Session.h"

#include <array>
#include <chrono>

#include "CallTiming.h"
#include "FrameScanner.h"
#include "protocol/Timing.h"

namespace kavro::k2k {
namespace {

using protocol::Frame;
using protocol::ReplyKind;

bool KindExpected(const Frame& reply, const Frame& request, Expect expect) {
  if (request.isReset()) return reply.kind() == ReplyKind::Ack && reply.length == 0;
  switch (reply.kind()) {
    case ReplyKind::Nak:
      return reply.length == 0;
    case ReplyKind::Ack:
      return expect == Expect::Command && reply.length == 0;
    case ReplyKind::Event:
      return expect == Expect::Poll && reply.length == protocol::kEventRecordSize;
    case ReplyKind::NoEvent:
      return expect == Expect::Poll && reply.length == 0;
  }
  return false;
}

}  // namespace

OpenResult Session::Open(int port, std::uint32_t speed) {
  Close();
  OpenOutcome opened = OpenSerialPort(port, speed);
  if (opened.result != OpenResult::Ok) return opened.result;
  port_ = std::move(opened.port);
  portNumber_ = port;
  speed_ = speed;
  return OpenResult::Ok;
}

void Session::Close() {
  port_.reset();
  lost_ = false;
  portNumber_ = 0;
  speed_ = 0;
  ForgetSequences();
}

void Session::ForgetSequences() {
  addresses_.fill(AddressState{});
}

void Session::DeviceGone() {
  port_.reset();
  lost_ = true;
  ForgetSequences();
}

bool Session::EnsureOpen() {
  if (port_) return true;
  if (!lost_) return false;
  // One attempt per call: fails quickly while the device is still away.
  OpenOutcome opened = OpenSerialPort(portNumber_, speed_);
  if (opened.result != OpenResult::Ok) return false;
  port_ = std::move(opened.port);
  lost_ = false;
  return true;
}

CallOutcome Session::Call(std::uint8_t address, std::uint8_t command,
                          std::span<const std::uint8_t> data, Expect expect, Frame& reply) {
  if (!port_ && !lost_) return CallOutcome::NotOpen;
  if (!EnsureOpen()) return CallOutcome::Failure;

  const auto toOutcome = [](Exchanged e) {
    return e == Exchanged::NoResponse ? CallOutcome::NoResponse : CallOutcome::Failure;
  };

  AddressState& state = addresses_[address];
  Frame request = protocol::MakeRequest(address, command, data, false);
  const bool repeat = state.hasUnacked && state.unacked == request &&
                      Clock::now() - state.unackedAt <= kRetryWindow;
  if (!state.synced || (state.hasUnacked && !repeat)) {
    Frame resetReply;
    const Exchanged reset = Exchange(protocol::MakeReset(address), expect, resetReply);
    if (reset != Exchanged::Valid) {
      if (reset == Exchanged::Gone) DeviceGone();
      return toOutcome(reset);
    }
    state = AddressState{};
    state.synced = true;
  }

  if (state.sequence) request.control |= protocol::kControlSequence;
  const Exchanged result = Exchange(request, expect, reply);
  if (result == Exchanged::Valid) {
    state.sequence = !state.sequence;
    state.hasUnacked = false;
    return CallOutcome::Replied;
  }
  if (result == Exchanged::Gone) {
    DeviceGone();
    return CallOutcome::Failure;
  }
  state.hasUnacked = true;
  state.unacked = request;
  state.unacked.control = 0;
  state.unackedAt = Clock::now();
  return toOutcome(result);
}

Session::Exchanged Session::Exchange(const Frame& request, Expect expect, Frame& reply) {
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  const std::size_t size = protocol::EncodeFrame(request, wire);

  // Flush input to remove any stale or invalid data before we ask.
  if (port_->FlushInput() != IoResult::Ok) return Exchanged::Gone;

  const Clock::time_point writeStarted = Clock::now();
  const Clock::time_point sendDeadline = writeStarted + SendLimit(request, speed_);
  IoResult io = port_->Write(std::span(wire).first(size), sendDeadline);
  if (io == IoResult::Ok) io = port_->Drain(sendDeadline);
  if (io == IoResult::Gone) return Exchanged::Gone;
  if (io == IoResult::Timeout) return Exchanged::Bad;  // the line did not take the request

  const Clock::time_point replyDeadline =
      ReplyDeadline(request, speed_, writeStarted, Clock::now());
  // The first valid answer before the deadline wins. Anything else that comes
  // in meanwhile (a late reply to an earlier request, a reply for another
  // address, a damaged frame) is passed over: it only decides, if no answer
  // comes, between "nothing came back" and "something bad came back".
  FrameScanner scanner;
  const auto answers = [&](const Frame& frame) {
    return frame.isReply() && frame.address == request.address &&
           frame.sequence() == request.sequence() && KindExpected(frame, request, expect);
  };
  bool heard = false;
  std::array<std::uint8_t, protocol::kMaxFrame> chunk{};
  for (;;) {
    std::size_t got = 0;
    io = port_->Read(chunk, replyDeadline, got);
    if (io == IoResult::Gone) return Exchanged::Gone;
    if (io == IoResult::Timeout) return heard ? Exchanged::Bad : Exchanged::NoResponse;
    heard = true;
    for (std::size_t i = 0; i < got; ++i) {
      if (scanner.Push(chunk[i], [&](const Frame& frame) {
            if (!answers(frame)) return false;
            reply = frame;
            return true;
          })) {
        return Exchanged::Valid;
      }
    }
  }
}

}  // namespace kavro::k2k
