#include "LineExchange.h"

#include <algorithm>
#include <array>

#include "common/protocol/Timing.h"

namespace kavro::k2k {
namespace {

// Larger than any reply of either protocol: a read takes a reply in one piece where it can.
constexpr std::size_t kReadChunk = 256;

}  // namespace

Exchanged LineExchange::Run(SerialPort& port, std::uint32_t speed,
                            std::span<const std::uint8_t> request, const ExchangeTimes& times,
                            ReplyScanner& scanner, Clock::time_point deadline) {
  const Exchanged exchanged = Exchange(port, speed, request, times, scanner, deadline);
  observer_.ExchangeEnded(clock_.Now());
  return exchanged;
}

Exchanged LineExchange::Exchange(SerialPort& port, std::uint32_t speed,
                                 std::span<const std::uint8_t> request, const ExchangeTimes& times,
                                 ReplyScanner& scanner, Clock::time_point deadline) {
  // Let the line go quiet, so a device's driver has let go of it, then drop any stale or
  // stray input before we ask.
  clock_.SleepUntil(std::min(lastBusy_ + times.quiet, deadline));
  if (port.FlushInput() != IoResult::Ok) return Exchanged::Gone;
  Clock::time_point onTheLine{};
  switch (Send(port, speed, request, deadline, onTheLine)) {
    case IoResult::Ok:
      break;
    case IoResult::Timeout:
      return Exchanged::Bad;  // the line did not take the request
    case IoResult::Gone:
      return Exchanged::Gone;
  }

  // A network may hold back part of a reply as long as it may delay the reply.
  const std::chrono::microseconds allowance = port.replyAllowance();
  const Clock::time_point replyDeadline =
      std::min(onTheLine + times.replyWait + allowance, deadline);
  std::array<std::uint8_t, kReadChunk> chunk{};
  Clock::time_point lastByte = clock_.Now();
  for (;;) {
    const auto gap = scanner.gap();
    const Clock::time_point wake =
        gap ? std::min(replyDeadline, lastByte + *gap + allowance) : replyDeadline;
    std::size_t got = 0;
    const IoResult io = port.Read(chunk, wake, got);
    if (io == IoResult::Gone) return Exchanged::Gone;
    const Clock::time_point now = clock_.Now();
    if (io == IoResult::Ok) {
      lastByte = lastBusy_ = now;
      const std::span<const std::uint8_t> bytes(chunk.data(), got);
      observer_.Received(bytes, now);
      if (scanner.Take(bytes)) return Exchanged::Reply;
      // Bytes that keep coming never hold the wait past its end.
      if (now < replyDeadline) continue;
    }
    // The line fell quiet for a gap, or the wait is over.
    if (scanner.GiveUpUnfinished()) return Exchanged::Reply;
    if (now < replyDeadline) continue;
    return scanner.heard() ? Exchanged::Bad : Exchanged::NoResponse;
  }
}

IoResult LineExchange::Send(SerialPort& port, std::uint32_t speed,
                            std::span<const std::uint8_t> request, Clock::time_point deadline,
                            Clock::time_point& onTheLine) {
  const Clock::time_point writeStarted = clock_.Now();
  // The call's time ran out before the request could go: the line did not take it.
  if (writeStarted >= deadline) return IoResult::Timeout;
  const std::chrono::microseconds wire = protocol::WireTime(request.size(), speed);
  const Clock::time_point sendDeadline = std::min(writeStarted + wire + kSendAllowance, deadline);
  observer_.Sent(request, writeStarted);
  IoResult io = port.Write(request, sendDeadline);
  if (io == IoResult::Ok) io = port.Drain(sendDeadline);
  // A pseudo-terminal's drain returns at once, long before a real line would have carried
  // the request: it is on the line no sooner than its own wire time after its write began.
  onTheLine = std::max(clock_.Now(), writeStarted + wire);
  lastBusy_ = onTheLine;
  return io;
}

}  // namespace kavro::k2k
