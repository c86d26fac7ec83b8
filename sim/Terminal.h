// One emulated terminal: its display, relays, counters, configuration and event queue, and
// its half of the sequence-bit exchange (a repeat is answered from the stored reply and not
// carried out; an event leaves the queue only once the host has moved on past it).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "DisplayText.h"
#include "EventRecord.h"
#include "common/protocol/Commands.h"
#include "common/protocol/DisplayMessage.h"
#include "common/protocol/Frame.h"

namespace kavro::sim {

using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kGeneralConfigSize = protocol::kGeneralConfigLength;
inline constexpr std::size_t kInputConfigSize = protocol::kInputConfigLength;
inline constexpr std::size_t kMessageSize = protocol::kMessageLength;
inline constexpr int kDefaultActuationSeconds = 2;

// Where a terminal reports what it did: one output line per thing done, and a nudge whenever
// anything a window would show has changed.
class TerminalListener {
 public:
  virtual ~TerminalListener() = default;
  virtual void OnLine(const std::string& line) = 0;
  virtual void OnChanged(std::uint8_t terminal) = 0;
  // A request carried out: a command accepted or a poll answered (not a repeat, a refusal
  // or a RESET).
  virtual void OnCarriedOut(const protocol::Frame& /*request*/) {}
};

enum class RelayState { Off, Timed, On };

struct Relay {
  RelayState state = RelayState::Off;
  Clock::time_point until{};  // end of a timed actuation
};

struct Display {
  DisplayLine line1{}, line2{};
};

class Terminal {
 public:
  Terminal(std::uint8_t address, TerminalListener& listener);

  std::uint8_t address() const { return address_; }

  // A good request frame addressed to this terminal; the reply to send, if any.
  std::optional<protocol::Frame> Handle(const protocol::Frame& request, Clock::time_point now);

  // Ends display times and timed relays that are due.
  void Tick(Clock::time_point now);
  // The next moment Tick has something to do.
  std::optional<Clock::time_point> NextDeadline() const;

  void QueueEvent(const EventRecord& record);

  // The same device driven by an OSDP reader's commands (OsdpReader): the beeper, a relay
  // on for `time` or switched, one display row (1 or 2) shown for `seconds` or, without,
  // made part of the standard message. Each says what it did as the commands above do.
  void Beep(bool longBeep);
  void PulseRelay(int index, Clock::duration time, Clock::time_point now);
  void SwitchRelay(int index, bool on);
  void ShowRow(int row, std::span<const std::uint8_t> text, std::optional<int> seconds,
               Clock::time_point now);
  // The head of the event queue leaves it: the host has taken it.
  void ConfirmEvent();
  // One output line "Tn <words>".
  void Say(const std::string& words);
  void SetSilent(bool silent);

  // One line: display, relays, counters, configuration, queue.
  std::string StateLine(Clock::time_point now) const;

  // What a window shows.
  bool silent() const { return silent_; }
  const Display& display() const { return shown_; }
  const Display& standardMessage() const { return standard_; }
  std::optional<Clock::time_point> displayUntil() const { return displayUntil_; }
  const Relay& relay(int index) const { return relays_[index]; }
  int shortBeeps() const { return shortBeeps_; }
  int longBeeps() const { return longBeeps_; }
  int exitReleases() const { return exitReleases_; }
  int entryReleases() const { return entryReleases_; }
  const std::optional<std::array<std::uint8_t, kGeneralConfigSize>>& generalConfig() const {
    return general_;
  }
  const std::optional<std::array<std::uint8_t, kInputConfigSize>>& inputConfig() const {
    return inputs_;
  }
  const std::deque<EventRecord>& events() const { return events_; }
  int actuationSeconds() const;

 private:
  struct Exchange {
    std::uint8_t control = 0, code = 0, length = 0;
    std::array<std::uint8_t, protocol::kMaxData> data{};
    protocol::Frame reply;
    bool deliveredEvent = false;
  };

  protocol::Frame Reset(const protocol::Frame& request);
  protocol::Frame CarryOut(const protocol::Frame& request, Clock::time_point now);
  void CarryOutCommand(const protocol::Command& command, const protocol::Frame& request,
                       Clock::time_point now);
  void Actuate(int index, RelayState state, Clock::time_point now);
  void ShowMessage(const protocol::Frame& request, Clock::time_point now);

  std::uint8_t address_;
  TerminalListener& listener_;
  bool silent_ = false;

  Display shown_{}, standard_{};
  std::optional<Clock::time_point> displayUntil_;
  std::array<Relay, 2> relays_{};
  int shortBeeps_ = 0, longBeeps_ = 0, exitReleases_ = 0, entryReleases_ = 0;
  std::optional<std::array<std::uint8_t, kGeneralConfigSize>> general_;
  std::optional<std::array<std::uint8_t, kInputConfigSize>> inputs_;

  std::deque<EventRecord> events_;
  std::optional<Exchange> last_;
};

}  // namespace kavro::sim
