// The simulator's end of the serial line: a pseudo-terminal whose slave the library opens.
#pragma once

#include <cstdint>
#include <string>

namespace kavro::sim {

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Opens a master in raw mode (non-blocking) and holds a slave descriptor of its own, so
  // the library closing its side never makes the master report hang-up.
  bool Open(std::string& error);
  void Close();
  bool isOpen() const { return master_ >= 0; }

  int master() const { return master_; }
  const std::string& slaveName() const { return slaveName_; }
  // The speed the library set on the line, in bit/s (9600 until it sets one).
  std::uint32_t speed() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

}  // namespace kavro::sim
