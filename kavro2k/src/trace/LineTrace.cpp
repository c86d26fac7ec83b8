#include "trace/LineTrace.h"

#include <chrono>

namespace kavro::k2k::trace {
namespace {

std::int64_t SteadyUs(Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

}  // namespace

std::string ChangeText(LineChange change, std::string_view reason) {
  std::string text;
  switch (change) {
    case LineChange::Opened:
      text = "opened";
      break;
    case LineChange::OpenFailed:
      text = "not opened";
      break;
    case LineChange::Reopened:
      text = "opened again";
      break;
    case LineChange::ReopenFailed:
      text = "not opened again";
      break;
    case LineChange::Lost:
      text = "lost";
      break;
    case LineChange::Closed:
      text = "closed";
      break;
  }
  if (!reason.empty()) text += ": " + std::string(reason);
  return text;
}

LineTrace::LineTrace(std::vector<TraceFile*> files, std::string_view name,
                     std::string_view description, Protocol protocol)
    : protocol_(protocol),
      received_(protocol),
      offsetUs_(static_cast<std::int64_t>(TraceTimeNow()) - SteadyUs(Clock::now())) {
  for (TraceFile* file : files) targets_.push_back({file, file->OpenInterface(name, description)});
}

std::uint64_t LineTrace::TimeUs(Clock::time_point at) const {
  return static_cast<std::uint64_t>(SteadyUs(at) + offsetUs_);
}

void LineTrace::Write(Direction direction, std::span<const std::uint8_t> bytes, bool framed,
                      std::uint64_t timeUs) {
  for (const Target& target : targets_) {
    if (framed) {
      target.file->Frame(target.interface, direction, protocol_, bytes, timeUs);
    } else {
      target.file->Unframed(target.interface, direction, protocol_, bytes, timeUs);
    }
  }
}

void LineTrace::Sent(std::span<const std::uint8_t> bytes, Clock::time_point at) {
  // A request is one frame as the protocol made it.
  Write(Direction::Outbound, bytes, true, TimeUs(at));
}

void LineTrace::Received(std::span<const std::uint8_t> bytes, Clock::time_point at) {
  lastReceived_ = at;
  received_.Take(bytes, [&](std::span<const std::uint8_t> cut, bool framed) {
    Write(Direction::Inbound, cut, framed, TimeUs(at));
  });
}

void LineTrace::ExchangeEnded(Clock::time_point /*at*/) {
  received_.Flush([&](std::span<const std::uint8_t> cut, bool framed) {
    Write(Direction::Inbound, cut, framed, TimeUs(lastReceived_));
  });
}

void LineTrace::Changed(LineChange change, std::string_view reason, Clock::time_point at) {
  // InicializaCom's own outcome is noted by its caller, who knows what the port resolved to
  // and where a missing one was looked for.
  if (change == LineChange::Opened || change == LineChange::OpenFailed) return;
  const std::string text = ChangeText(change, reason);
  for (const Target& target : targets_) target.file->Note(target.interface, text, TimeUs(at));
}

void LineTrace::Note(std::string_view text) {
  for (const Target& target : targets_) target.file->Note(target.interface, text, TraceTimeNow());
}

}  // namespace kavro::k2k::trace
