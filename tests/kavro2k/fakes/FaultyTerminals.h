// The simulator's terminals (sim/Terminal: sequence bit, repeats, RESET, event
// queue) with hooks that make their replies go wrong on purpose. The line they
// sit on is someone else's: a pseudo-terminal (FakeTerminal) or a line model in
// memory (LineModel).
#ifndef KAVRO_TESTS_KAVRO2K_FAULTY_TERMINALS_H
#define KAVRO_TESTS_KAVRO2K_FAULTY_TERMINALS_H

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Terminal.h"
#include "common/protocol/EventRecord.h"
#include "common/protocol/Frame.h"

namespace kavro::test {

// What the terminal does with its next reply.
enum class Fault {
  None,
  Silent,         // carries the request out, sends nothing
  CorruptCrc,     // last CRC byte flipped
  Cut,            // only the first 4 bytes
  WrongAddress,   // reply from another address
  WrongSequence,  // sequence bit flipped
  WrongKind,      // EVENT with a record in place of ACK, ACK in place of anything else
  Garbage,        // bytes without a start marker
  Late,           // held back, then sent just before the reply to the next request
  CorruptBefore,  // a copy with a bad CRC, then the reply itself
  CutBefore,      // the first 4 bytes of a copy, then the reply itself
};

using protocol::EventRecord;

class FaultyTerminals : private sim::TerminalListener {
 public:
  explicit FaultyTerminals(const std::set<std::uint8_t>& addresses);
  ~FaultyTerminals() override;
  FaultyTerminals(const FaultyTerminals&) = delete;
  FaultyTerminals& operator=(const FaultyTerminals&) = delete;

  // A good frame heard on the line at `now`: the bytes the terminals send back
  // (none when the frame is not a request to one of them, or the reply is lost).
  std::vector<std::uint8_t> Respond(const protocol::Frame& frame,
                                    std::chrono::steady_clock::time_point now);

  void QueueEvent(std::uint8_t address, const EventRecord& record);
  void SetSilent(std::uint8_t address, bool silent);
  // The next `count` replies get `fault` (they are still carried out as usual).
  void InjectFault(Fault fault, int count = 1);

  // Requests received (good frames addressed to these terminals), and the
  // requests carried out (commands accepted and polls answered; no RESET,
  // repeat or refusal).
  std::vector<protocol::Frame> Received();
  std::vector<protocol::Frame> CarriedOut();
  // Events still queued at `address`.
  std::size_t EventsQueued(std::uint8_t address);

 private:
  void OnLine(const std::string&) override {}
  void OnChanged(std::uint8_t) override {}
  void OnCarriedOut(const protocol::Frame& request) override { carriedOut_.push_back(request); }
  std::vector<std::uint8_t> Encode(const protocol::Frame& reply, Fault fault);

  std::mutex mutex_;
  std::map<std::uint8_t, std::unique_ptr<sim::Terminal>> terminals_;
  std::deque<Fault> faults_;
  std::vector<std::uint8_t> late_;  // a reply held back by Fault::Late
  std::vector<protocol::Frame> received_;
  std::vector<protocol::Frame> carriedOut_;
};

}  // namespace kavro::test

#endif
