// The simulator's end of the serial line: a pseudo-terminal whose slave the library opens,
// or a serial device given to it whose other end the library opens (a null-modem cable, a
// USB gadget port).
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
  // Opens an existing serial device in raw mode (non-blocking) at `bitsPerSecond`, which
  // IsLineSpeed accepts; slaveName() is then the device.
  bool OpenDevice(const std::string& path, std::uint32_t bitsPerSecond, std::string& error);
  void Close();
  bool isOpen() const { return master_ >= 0; }

  int master() const { return master_; }
  const std::string& slaveName() const { return slaveName_; }
  // The speed the library set on the pseudo-terminal, in bit/s (9600 until it sets one), or
  // the device's own.
  std::uint32_t speed() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

// A speed termios has a constant for (50 .. 230400 bit/s).
bool IsLineSpeed(std::uint32_t bitsPerSecond);
// The bit/s of a termios speed constant; 0 for one it has none for.
std::uint32_t BitsPerSecond(unsigned speedConstant);

}  // namespace kavro::sim
