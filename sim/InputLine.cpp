#include "InputLine.h"

#include <charconv>
#include <vector>

namespace kavro::sim {

namespace {

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

ParsedLine Bad(std::string message) {
  return {NoCommand{}, std::move(message)};
}

// A terminal number, 1..255; on failure fills error.
bool ParseTerminal(std::string_view word, std::uint8_t& terminal, std::string& error) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc{} || end != word.data() + word.size() || value < 1 || value > 255) {
    error = "terminal must be a number from 1 to 255, not '" + std::string(word) + "'";
    return false;
  }
  terminal = static_cast<std::uint8_t>(value);
  return true;
}

ParsedLine ParseCard(const std::vector<std::string_view>& w) {
  if (w.size() < 4 || w.size() > 5) {
    return Bad("expected: card T reader1|reader2 DIGITS [entry|exit]");
  }
  QueueEvent event;
  std::string error;
  if (!ParseTerminal(w[1], event.terminal, error)) return Bad(error);
  EventSource source;
  if (w[2] == "reader1") {
    source = EventSource::Reader1;
  } else if (w[2] == "reader2") {
    source = EventSource::Reader2;
  } else {
    return Bad("reader must be reader1 or reader2, not '" + std::string(w[2]) + "'");
  }
  const std::string_view digits = w[3];
  if (!AllDigits(digits)) {
    return Bad("card number must be digits only, not '" + std::string(digits) + "'");
  }
  if (digits.size() > protocol::kDigitSlots) {
    return Bad("card number has " + std::to_string(digits.size()) + " digits; at most 20");
  }
  EventKind kind = EventKind::Entry;
  if (w.size() == 5) {
    if (w[4] == "entry") {
      kind = EventKind::Entry;
    } else if (w[4] == "exit") {
      kind = EventKind::Exit;
    } else {
      return Bad("direction must be entry or exit, not '" + std::string(w[4]) + "'");
    }
  }
  event.record = MakeEventRecord(source, kind, std::string(digits));
  return {event, {}};
}

ParsedLine ParseKey(const std::vector<std::string_view>& w) {
  if (w.size() != 3) return Bad("expected: key T DIGITS# or key T DIGITS*");
  QueueEvent event;
  std::string error;
  if (!ParseTerminal(w[1], event.terminal, error)) return Bad(error);
  const std::string_view entry = w[2];
  const char end = entry.back();
  if (end != '#' && end != '*') return Bad("keypad entry must end in # or *");
  const std::string_view digits = entry.substr(0, entry.size() - 1);
  if (!AllDigits(digits)) {
    return Bad("keypad entry must be digits before the # or *, not '" + std::string(entry) + "'");
  }
  if (digits.size() > protocol::kDigitSlots) {
    return Bad("keypad entry has " + std::to_string(digits.size()) + " digits; at most 20");
  }
  event.record = MakeEventRecord(
      EventSource::Keypad, end == '#' ? EventKind::Hash : EventKind::Star, std::string(digits));
  return {event, {}};
}

ParsedLine ParseTurnstile(const std::vector<std::string_view>& w) {
  if (w.size() != 3) return Bad("expected: turnstile T entry|exit");
  QueueEvent event;
  std::string error;
  if (!ParseTerminal(w[1], event.terminal, error)) return Bad(error);
  EventKind kind;
  if (w[2] == "entry") {
    kind = EventKind::Entry;
  } else if (w[2] == "exit") {
    kind = EventKind::Exit;
  } else {
    return Bad("direction must be entry or exit, not '" + std::string(w[2]) + "'");
  }
  event.record = MakeEventRecord(EventSource::Turnstile, kind, "");
  return {event, {}};
}

ParsedLine ParseSilent(const std::vector<std::string_view>& w) {
  if (w.size() != 3) return Bad("expected: silent T on|off");
  SetSilent silent;
  std::string error;
  if (!ParseTerminal(w[1], silent.terminal, error)) return Bad(error);
  if (w[2] == "on") {
    silent.on = true;
  } else if (w[2] == "off") {
    silent.on = false;
  } else {
    return Bad("expected on or off, not '" + std::string(w[2]) + "'");
  }
  return {silent, {}};
}

ParsedLine ParseWait(const std::vector<std::string_view>& w) {
  unsigned ms = 0;
  if (w.size() == 2) {
    const auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), ms);
    if (ec == std::errc{} && end == w[1].data() + w[1].size() && ms <= 3'600'000) {
      return {WaitFor{std::chrono::milliseconds(ms)}, {}};
    }
  }
  return Bad("expected: wait MS (milliseconds, at most 3600000)");
}

ParsedLine Bare(const std::vector<std::string_view>& w, InputCommand command) {
  if (w.size() != 1) return Bad("'" + std::string(w[0]) + "' takes no arguments");
  return {command, {}};
}

}  // namespace

ParsedLine ParseInputLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const auto w = Words(line);
  if (w.empty() || w[0].front() == '#') return {NoCommand{}, {}};
  const std::string_view verb = w[0];
  if (verb == "card") return ParseCard(w);
  if (verb == "key") return ParseKey(w);
  if (verb == "turnstile") return ParseTurnstile(w);
  if (verb == "silent") return ParseSilent(w);
  if (verb == "wait") return ParseWait(w);
  if (verb == "state") return Bare(w, ShowState{});
  if (verb == "close") return Bare(w, LineClose{});
  if (verb == "open") return Bare(w, LineOpen{});
  if (verb == "quit") return Bare(w, Quit{});
  return Bad("unknown command '" + std::string(verb) +
             "' (card, key, turnstile, state, silent, close, open, wait, quit)");
}

}  // namespace kavro::sim
