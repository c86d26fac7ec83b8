// Connecting to a name with several addresses the way RFC 8305 does: one attempt started
// after another, each given its chance while the earlier ones go on, the first to connect
// kept and the others closed.
#include "net/Socket.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "net/NameLookup.h"
#include "net/SocketCalls.h"
#include "net/TcpStream.h"

namespace kavro::k2k {
namespace {

// The addresses alternating between the two families, starting with the system's first
// choice, so that a family whose routes go nowhere takes no more than its turns.
std::vector<sockets::Address> Interleaved(const std::vector<sockets::Address>& addresses) {
  // Addresses A6, B6, C6, D4 come out as A6, D4, B6, C6: each family keeps its own order, and the
  // longer one fills the end.
  std::vector<sockets::Address> leading, other;
  for (const sockets::Address& address : addresses) {
    (address.family == addresses.front().family ? leading : other).push_back(address);
  }
  std::vector<sockets::Address> order;
  for (std::size_t i = 0; i < std::max(leading.size(), other.size()); ++i) {
    if (i < leading.size()) order.push_back(leading[i]);
    if (i < other.size()) order.push_back(other[i]);
  }
  return order;
}

// Owns each socket whose attempt is pending. A handle leaves going_ before its outcome is read, so
// it is either returned to the caller or closed, once.
class Race {
 public:
  Race(LineClock& clock, Clock::time_point deadline) : clock_(clock), deadline_(deadline) {}
  // Closes the attempts still going when the race ends; the winner is not among them.
  ~Race() {
    for (const sockets::Handle handle : going_) sockets::CloseSocket(handle);
  }
  Race(const Race&) = delete;
  Race& operator=(const Race&) = delete;

  // The first of `order` to connect by the deadline, or kNoSocket.
  sockets::Handle Run(const std::vector<sockets::Address>& order) {
    std::size_t next = 0;
    Clock::time_point nextStart = clock_.Now();
    for (;;) {
      const Clock::time_point now = clock_.Now();
      // Tested on every round, so a run of failing addresses or interrupted polls cannot go on
      // past the deadline.
      if (now >= deadline_) return sockets::kNoSocket;
      if (next < order.size() && now >= nextStart) {
        const sockets::Handle handle = sockets::OpenStream(order[next].family);
        const sockets::Connecting started = handle == sockets::kNoSocket
                                                ? sockets::Connecting::Failed
                                                : sockets::StartConnect(handle, order[next]);
        ++next;
        if (started == sockets::Connecting::Done) return handle;
        if (started == sockets::Connecting::Pending) {
          going_.push_back(handle);
          // Only a pending attempt delays the next one. An attempt that fails at once leaves
          // nextStart alone, so the following address is started on the next round.
          nextStart = now + kNextAddressDelay;
        } else {
          refused_ = refused_ || started == sockets::Connecting::Refused;
          if (handle != sockets::kNoSocket) sockets::CloseSocket(handle);
        }
        continue;
      }
      // Nothing pending means nothing left to start either, since a failed attempt has already
      // brought nextStart forward to now.
      if (going_.empty()) return sockets::kNoSocket;  // every address tried
      // With addresses left, the poll wakes in time to start the next one: an attempt pending
      // since 0 ms ends this wait at 250 ms, or at the deadline if that is sooner.
      const Clock::time_point until =
          next < order.size() ? std::min(nextStart, deadline_) : deadline_;
      std::vector<sockets::Watch> watches;
      for (const sockets::Handle handle : going_) watches.push_back({handle, true});
      const sockets::Polled polled = sockets::Poll(watches, PollMs(clock_, until));
      if (polled == sockets::Polled::Failed) return sockets::kNoSocket;
      if (polled != sockets::Polled::Ready) continue;
      // Walked from the end because watches[i] stands for going_[i], and erasing an entry shifts
      // only those after it. Of several sockets ready together, the latest started that connected
      // wins.
      for (std::size_t i = watches.size(); i-- > 0;) {
        if (!watches[i].ready) continue;
        const sockets::Handle handle = going_[i];
        going_.erase(going_.begin() + static_cast<std::ptrdiff_t>(i));
        const sockets::Connecting ended = sockets::FinishConnect(handle);
        if (ended == sockets::Connecting::Done) return handle;
        refused_ = refused_ || ended == sockets::Connecting::Refused;
        sockets::CloseSocket(handle);
        // An attempt pending since 0 ms that fails at 40 ms lets the next address start at 40 ms,
        // not 250 ms.
        nextStart = clock_.Now();  // a failure hands its turn on at once
      }
    }
  }

  bool refused() const { return refused_; }

 private:
  LineClock& clock_;
  const Clock::time_point deadline_;
  std::vector<sockets::Handle> going_;
  bool refused_ = false;
};

}  // namespace

std::unique_ptr<ByteStream> ConnectTcp(const std::string& host, std::uint16_t port,
                                       LineClock& clock, Clock::time_point deadline,
                                       OpenResult& why, std::string& reason) {
  why = OpenResult::Failed;
  const std::string where = host + " port " + std::to_string(port);
  if (!sockets::StartSockets()) {
    reason = "the system's sockets could not be started";
    return nullptr;
  }
  // The lookup spends from the same deadline the connection attempts use.
  const std::vector<sockets::Address> addresses = LookUpHost(host, port, clock, deadline);
  if (addresses.empty()) {
    why = OpenResult::Missing;
    reason = clock.Now() >= deadline
                 ? "the name " + host + " was not resolved within the open's bound"
                 : "the name " + host + " does not resolve";
    return nullptr;
  }
  Race race(clock, deadline);
  const sockets::Handle handle = race.Run(Interleaved(addresses));
  if (handle == sockets::kNoSocket) {
    // One refusal among the addresses decides the result: if another stayed silent until the
    // deadline, it is still Missing rather than Failed.
    if (race.refused()) {
      why = OpenResult::Missing;
      reason = where + " refused the connection (nothing listens there)";
    } else if (clock.Now() >= deadline) {
      reason = "no answer from " + where + " within the open's bound";
    } else {
      reason = where + " cannot be reached";
    }
    return nullptr;
  }
  sockets::TuneForLine(handle);
  return std::make_unique<TcpStream>(handle, clock);
}

}  // namespace kavro::k2k
