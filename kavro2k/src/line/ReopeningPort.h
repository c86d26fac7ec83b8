// A line's life cycle as a protocol on it sees it: the port opened, its device gone (the
// adapter pulled, the simulator ended), opened again on the next call once it is back, and
// closed. One attempt to reopen per call, so a call fails quickly while the device stays
// away.
#ifndef KAVRO2K_REOPENING_PORT_H
#define KAVRO2K_REOPENING_PORT_H

#include <memory>

#include "SerialPort.h"

namespace kavro::k2k {

class ReopeningPort {
 public:
  explicit ReopeningPort(PortOpener& ports) : ports_(ports) {}

  // Closes any open port first.
  OpenResult Open(const PortDescription& port, const PortOptions& options);
  void Close();
  // The device went away: the port is let go until Reopen finds the device back.
  void Gone();
  // True when the port is there to use, opened again now if its device had gone.
  bool Reopen();

  // Opened and not closed since, whether or not the device is there now.
  bool opened() const { return port_ != nullptr || gone_; }
  // Only after Reopen returned true.
  SerialPort& port() { return *port_; }
  const PortOptions& options() const { return options_; }

 private:
  PortOpener& ports_;
  std::unique_ptr<SerialPort> port_;
  PortDescription description_;
  PortOptions options_;
  bool gone_ = false;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_REOPENING_PORT_H
