// A terminal on the far end of a pseudo-terminal pair, published as COMn in a
// port folder: it answers the protocol as a terminal does (sequence bit,
// repeats, RESET, event queue), and can be told to misbehave.
#ifndef KAVRO_TESTS_KAVRO2K_FAKE_TERMINAL_H
#define KAVRO_TESTS_KAVRO2K_FAKE_TERMINAL_H

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Frame.h"

namespace kavro::test {

// What the terminal does with its next reply.
enum class Fault {
  None,
  Silent,         // carries the request out, sends nothing
  CorruptCrc,     // last CRC byte flipped
  Cut,            // only the first 4 bytes
  WrongAddress,   // reply from another address
  WrongSequence,  // sequence bit flipped
  WrongKind,      // EVENT with a record in place of ACK, ACK in place of EVENT / NO EVENT
  Garbage,        // bytes without a start marker
  Late,           // held back, then sent just before the reply to the next request
  CorruptBefore,  // a copy with a bad CRC, then the reply itself
  CutBefore,      // the first 4 bytes of a copy, then the reply itself
};

using EventRecord = std::array<std::uint8_t, protocol::kEventRecordSize>;

class FakeTerminal {
 public:
  // Publishes the pseudo-terminal as `folder`/COM`port`; answers for `addresses`.
  FakeTerminal(const std::string& folder, int port, std::set<std::uint8_t> addresses);
  ~FakeTerminal();
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  // The device disappears: the master side is closed (the link stays, dangling).
  void Vanish();

  void QueueEvent(const EventRecord& record);
  // The next `count` replies get `fault` (they are still carried out as usual).
  void InjectFault(Fault fault, int count = 1);

  // Requests received (good frames addressed to this terminal), and the
  // non-RESET requests carried out (repeats excluded).
  std::vector<protocol::Frame> Received();
  std::vector<protocol::Frame> CarriedOut();
  std::string SlavePath() const { return slavePath_; }
  std::string LinkPath() const { return linkPath_; }

 private:
  void Run();
  void Handle(const protocol::Frame& request);
  protocol::Frame Execute(const protocol::Frame& request);
  void SendReply(const protocol::Frame& reply, Fault fault);

  int master_ = -1;
  int slave_ = -1;  // kept open so that the master never sees a hang-up
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::string linkPath_;
  std::set<std::uint8_t> addresses_;
  std::thread thread_;

  std::mutex mutex_;
  struct Last {
    protocol::Frame request;
    protocol::Frame reply;
  };
  std::array<std::optional<Last>, 256> last_;
  std::deque<EventRecord> events_;
  bool headDelivered_ = false;
  std::deque<Fault> faults_;
  std::vector<std::uint8_t> late_;  // a reply held back by Fault::Late
  std::vector<protocol::Frame> received_;
  std::vector<protocol::Frame> carriedOut_;
};

}  // namespace kavro::test

#endif
