/*
 * Moves bytes over one socket by trying, polling and trying again until the work is done, the
 * deadline passes or the connection fails. Send writes first and waits only when nothing was
 * taken, while Receive waits before its first read.
 */
#include "net/TcpStream.h"

#include <algorithm>
#include <chrono>

namespace kavro::k2k {

int PollMs(LineClock& clock, Clock::time_point deadline) {
  // Rounding up keeps a remainder of 0.4 ms as a 1 ms poll; rounded down it would be 0 and the
  // wait would end early.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock.Now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

TcpStream::~TcpStream() {
  sockets::CloseSocket(handle_);
}

IoResult TcpStream::Wait(bool write, Clock::time_point deadline) {
  for (;;) {
    sockets::Watch watch{handle_, write};
    switch (sockets::Poll(std::span(&watch, 1), PollMs(clock_, deadline))) {
      case sockets::Polled::Ready:
        return IoResult::Ok;
      case sockets::Polled::TimedOut:
        return IoResult::Timeout;
      case sockets::Polled::Interrupted:
        continue;
      case sockets::Polled::Failed:
        return IoResult::Gone;
    }
  }
}

// On Timeout or Gone a leading part of the bytes may already have been sent, and the caller is not
// told how much.
IoResult TcpStream::Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const long sent = sockets::SendSome(handle_, bytes);
    if (sent < 0) return IoResult::Gone;
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (const IoResult waited = Wait(true, deadline); waited != IoResult::Ok) return waited;
  }
  return IoResult::Ok;
}

IoResult TcpStream::Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                            std::size_t& got) {
  got = 0;
  for (;;) {
    if (const IoResult waited = Wait(false, deadline); waited != IoResult::Ok) return waited;
    const long n = sockets::ReceiveSome(handle_, buffer);
    if (n < 0) return IoResult::Gone;
    if (n > 0) {
      got = static_cast<std::size_t>(n);
      return IoResult::Ok;
    }
    // Wait asks the poll before the clock, so a socket that keeps reporting ready without yielding
    // bytes would loop past the deadline without this check.
    if (clock_.Now() >= deadline) return IoResult::Timeout;
  }
}

}  // namespace kavro::k2k
