// A line's life cycle as a protocol on it sees it: the port opened, its device gone (the
// adapter pulled, the simulator ended, the connection dropped), opened again on the next call
// once it is back, and closed. One attempt to reopen per call, so a call fails quickly while
// the device stays away.
#ifndef KAVRO2K_REOPENING_PORT_H
#define KAVRO2K_REOPENING_PORT_H

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "LineObserver.h"
#include "SerialPort.h"

namespace kavro::k2k {

class ReopeningPort {
 public:
  ReopeningPort(PortOpener& ports, LineClock& clock, LineObserver& observer = NoLineObserver())
      : ports_(ports), clock_(clock), observer_(observer) {}

  // Closes any open port first.
  OpenResult Open(const PortDescription& port, const PortOptions& options,
                  Clock::time_point deadline);
  void Close();
  // The device went away: the port is let go until Reopen finds the device back.
  void Gone();
  // True when the port is there to use, opened again now (by `deadline`) if its device had
  // gone.
  bool Reopen(Clock::time_point deadline);

  // Opened and not closed since, whether or not the device is there now.
  bool opened() const { return port_ != nullptr || gone_; }
  // Opened, and its device gone: the next Reopen tries to open it again.
  bool gone() const { return gone_; }
  // Opening it again waits on nothing (a local device, not a connection across a network).
  bool reopensAtOnce() const { return std::holds_alternative<SerialDevice>(description_); }
  // Only after Reopen returned true.
  SerialPort& port() { return *port_; }
  const PortOptions& options() const { return options_; }
  // The port's reply allowance (SerialPort::replyAllowance) as of its last opening, also
  // while its device is away.
  std::chrono::microseconds replyAllowance() const { return replyAllowance_; }
  // Why the last open or reopen failed, in words ("" after one that did not).
  const std::string& reason() const { return reason_; }

 private:
  void Take(std::unique_ptr<SerialPort> port);

  PortOpener& ports_;
  LineClock& clock_;
  LineObserver& observer_;
  std::unique_ptr<SerialPort> port_;
  PortDescription description_;
  PortOptions options_;
  std::chrono::microseconds replyAllowance_{0};
  bool gone_ = false;
  std::string reason_;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_REOPENING_PORT_H
