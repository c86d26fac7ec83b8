#include "InputSource.h"

namespace kavro::sim {

void InputSource::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (c == '\n') {
      lines_.push_back({++count_, overlong_ ? std::string("\n") : partial_});
      partial_.clear();
      overlong_ = false;
    } else if (partial_.size() < kLongestLine) {
      partial_ += c;
    } else {
      overlong_ = true;
    }
  }
}

void InputSource::Finish() {
  if (!partial_.empty() || overlong_) Feed("\n");
  finished_ = true;
}

void InputSource::Run(Clock::time_point now, const Execute& execute, const Complain& complain) {
  for (;;) {
    if (heldUntil_) {
      if (now < *heldUntil_) return;
      heldUntil_.reset();
    }
    if (lines_.empty()) return;
    const Line line = std::move(lines_.front());
    lines_.pop_front();
    const std::string where = name_ + ":" + std::to_string(line.number) + ": ";
    // A line cut at kLongestLine is marked with a lone newline, which no good line holds.
    if (line.text == "\n") {
      complain(where + "line longer than " + std::to_string(kLongestLine) + " characters");
      continue;
    }
    const ParsedLine parsed = ParseInputLine(line.text);
    if (!parsed.ok()) {
      complain(where + parsed.error);
      continue;
    }
    if (const auto* wait = std::get_if<WaitFor>(&parsed.command)) {
      heldUntil_ = now + wait->delay;
      continue;
    }
    if (const std::string error = execute(parsed.command); !error.empty()) {
      complain(where + error);
    }
  }
}

std::optional<Clock::time_point> InputSource::NextWake() const {
  return heldUntil_;
}

}  // namespace kavro::sim
