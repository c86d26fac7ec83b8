// A stream of input lines (standard input, a script, a window's entry field) run one by one,
// with `wait MS` holding back the lines after it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "InputLine.h"
#include "Terminal.h"

namespace kavro::sim {

class InputSource {
 public:
  // Carries a good line's command out; returns "" or what was wrong with it.
  using Execute = std::function<std::string(const InputCommand&)>;
  // Told about a bad line: "script.txt:12: unknown command 'crad' ...".
  using Complain = std::function<void(const std::string&)>;

  explicit InputSource(std::string name) : name_(std::move(name)) {}

  // Bytes as they come; a line counts once its newline has come.
  void Feed(std::string_view bytes);
  // End of the input: a last line without a newline still counts.
  void Finish();
  bool finished() const { return finished_; }
  // Finished, every line run and no wait still running.
  bool exhausted() const { return finished_ && lines_.empty() && !heldUntil_; }

  // Runs the lines that are due; stops at a wait that has not yet run out.
  void Run(Clock::time_point now, const Execute& execute, const Complain& complain);
  std::optional<Clock::time_point> NextWake() const;

 private:
  static constexpr std::size_t kLongestLine = 4096;

  struct Line {
    std::size_t number;
    std::string text;
  };

  std::string name_;
  std::deque<Line> lines_;
  std::string partial_;
  bool overlong_ = false;
  std::size_t count_ = 0;
  bool finished_ = false;
  std::optional<Clock::time_point> heldUntil_;
};

}  // namespace kavro::sim
