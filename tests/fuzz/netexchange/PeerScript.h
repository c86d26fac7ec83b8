// A serial device server played from fuzz input, over the network port's byte stream, on a
// clock of its own: the input says what the peer sends, in which pieces, and how long each
// piece takes to come or to be read. Time moves only here (and when the session sleeps on
// the clock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "SerialPort.h"
#include "net/ByteStream.h"

namespace fuzz {

using kavro::k2k::Clock;

class FakeClock final : public kavro::k2k::LineClock {
 public:
  explicit FakeClock(Clock::time_point start) : now_(start) {}
  Clock::time_point Now() override { return now_; }
  void SleepUntil(Clock::time_point when) override { now_ = std::max(now_, when); }
  void Advance(Clock::duration by) { now_ += by; }

 private:
  Clock::time_point now_;
};

// The input after the first byte, as pieces: a byte for the time of each copy (top bit 0:
// it comes that many times 2 ms after the read starts, and a read whose deadline comes first
// ends there; top bit 1: it is there already and the read takes the low 7 bits times 10 us,
// a deadline or not: a machine busy with a flood), a byte whose low 6 bits are the piece's length
// (0: the connection is lost) and whose top 2 bits how many copies follow one another (1, 16, 256
// or 4096: a flood or a trickle), then the piece's bytes. Once the input is spent the peer is
// silent.
class PeerScript {
 public:
  // Aborts when, at any read, the heap holds more than `heapLimit` bytes.
  PeerScript(std::span<const std::uint8_t> input, FakeClock& clock, std::size_t heapLimit)
      : input_(input), clock_(clock), heapLimit_(heapLimit) {}

  // The next piece, if it comes by `deadline`; the clock stops at the deadline otherwise.
  kavro::k2k::IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                               std::size_t& got);
  bool spent() const { return at_ >= input_.size() && copiesLeft_ == 0; }

 private:
  bool NextPiece();

  std::span<const std::uint8_t> input_;
  FakeClock& clock_;
  std::size_t heapLimit_;
  std::size_t at_ = 0;
  std::span<const std::uint8_t> piece_;
  Clock::duration delay_{};
  bool there_ = false;        // the copies are there already; delay_ is the time a read takes
  Clock::duration waited_{};  // of the current copy's delay, already passed
  std::size_t copiesLeft_ = 0;
  bool lost_ = false;
};

// One connection to the scripted peer: what the client sends is taken and dropped.
class ScriptedStream final : public kavro::k2k::ByteStream {
 public:
  explicit ScriptedStream(PeerScript& script) : script_(script) {}
  kavro::k2k::IoResult Send(std::span<const std::uint8_t> bytes,
                            Clock::time_point deadline) override;
  kavro::k2k::IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                               std::size_t& got) override;

 private:
  PeerScript& script_;
  bool gone_ = false;
};

}  // namespace fuzz
