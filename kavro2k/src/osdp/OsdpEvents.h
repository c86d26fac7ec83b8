// What a reader reports, turned into the library's 22-byte event records: card reads,
// keypad entries gathered up to their end, and the turnstile inputs. Applies what the
// input configuration (command 107) says: which inputs report, the keypad's digit count
// and time.
#ifndef KAVRO2K_OSDP_EVENTS_H
#define KAVRO2K_OSDP_EVENTS_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "common/osdp/Packet.h"
#include "common/protocol/EventRecord.h"

namespace kavro::k2k {

using protocol::EventRecord;

class OsdpEvents {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Command 107's five bytes: digit count, echo, enabled inputs, keypad time, cursor.
  void Configure(std::span<const std::uint8_t, 5> inputs);

  // A reader's reply to a poll. Returns false when it is not a report this class takes
  // (an ACK, a status the console has no event for, a manufacturer's reply...).
  bool Take(const osdp::Packet& reply, TimePoint now);
  // Ends a keypad entry whose time has run out.
  void Tick(TimePoint now);

  bool empty() const { return queue_.empty(); }
  EventRecord Pop();

  std::size_t badParity() const { return badParity_; }

 private:
  using Source = protocol::EventSource;
  using Kind = protocol::EventKind;

  void Push(Source source, Kind kind, const std::string& digits);
  bool Enabled(Source source) const;
  void EndEntry(Kind kind);
  void TakeCard(std::span<const std::uint8_t> data);
  void TakeFormattedCard(std::span<const std::uint8_t> data);
  void TakeKeys(std::span<const std::uint8_t> data, TimePoint now);
  void TakeInputs(std::span<const std::uint8_t> data);

  std::optional<std::array<std::uint8_t, 5>> config_;
  std::string keys_;
  TimePoint lastKey_{};
  std::array<bool, 2> inputs_{};
  std::deque<EventRecord> queue_;
  std::size_t badParity_ = 0;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_EVENTS_H
