// Arbitrary bytes as the simulator's input: first as one line for the parser, then as a
// stream of lines (standard input or a script) run to its end, waits and all.
//
// A good line that queues an event must give a well-formed record, and the line written
// back from that record must parse to the same event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "InputLine.h"
#include "InputSource.h"

using namespace kavro::sim;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The input line that makes `event`.
std::string Retype(const QueueEvent& event) {
  const EventRecord& r = event.record;
  std::string digits;
  std::size_t i = 2;
  for (; i < r.size() && r[i] != kEmptySlot; ++i) {
    Check(r[i] <= 9);
    digits += static_cast<char>('0' + r[i]);
  }
  for (; i < r.size(); ++i) Check(r[i] == kEmptySlot);  // digits first, then empty slots
  const std::string t = " " + std::to_string(event.terminal) + " ";
  const std::string direction = r[1] == 0 ? "entry" : "exit";
  switch (r[0]) {
    case 1:
      Check(r[1] == '#' || r[1] == '*');
      return "key" + t + digits + static_cast<char>(r[1]);
    case 2:
    case 3:
      Check(r[1] <= 1 && !digits.empty());
      return "card" + t + (r[0] == 2 ? "reader1 " : "reader2 ") + digits + " " + direction;
    case 4:
      Check(r[1] <= 1 && digits.empty());
      return "turnstile" + t + direction;
  }
  std::abort();
}

void CheckLine(std::string_view line) {
  const ParsedLine parsed = ParseInputLine(line);
  if (!parsed.ok()) {
    Check(std::holds_alternative<NoCommand>(parsed.command));
    return;
  }
  if (const auto* event = std::get_if<QueueEvent>(&parsed.command)) {
    Check(event->terminal >= 1);
    const ParsedLine again = ParseInputLine(Retype(*event));
    const auto* same = std::get_if<QueueEvent>(&again.command);
    Check(again.ok() && same != nullptr && same->terminal == event->terminal &&
          same->record == event->record);
  } else if (const auto* silent = std::get_if<SetSilent>(&parsed.command)) {
    Check(silent->terminal >= 1);
  } else if (const auto* wait = std::get_if<WaitFor>(&parsed.command)) {
    Check(wait->delay.count() >= 0 && wait->delay.count() <= 3'600'000);
  }
}

void RunStream(std::string_view bytes) {
  InputSource source("fuzz");
  // Fed in two pieces, so that a line may arrive split.
  const std::size_t half = bytes.size() / 2;
  source.Feed(bytes.substr(0, half));
  source.Feed(bytes.substr(half));
  source.Finish();
  std::size_t lines = 1;
  for (char c : bytes) lines += c == '\n';
  Clock::time_point now{};
  // Each round runs the lines that are due; a wait only moves the clock on.
  for (std::size_t round = 0; !source.exhausted(); ++round) {
    Check(round <= lines + 1);
    source.Run(
        now, [](const InputCommand&) { return std::string(); },
        [](const std::string& complaint) { Check(complaint.rfind("fuzz:", 0) == 0); });
    if (const auto wake = source.NextWake()) {
      Check(*wake >= now);
      now = *wake;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckLine(bytes);
  RunStream(bytes);
  return 0;
}
