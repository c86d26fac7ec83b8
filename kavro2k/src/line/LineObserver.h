// Everything that passes on a line, in the two places it passes: the bytes of each request
// and reply (LineExchange) and each change of the port (ReopeningPort), with its reason. A
// trace of the line is an observer; the default observes nothing.
#ifndef KAVRO2K_LINE_OBSERVER_H
#define KAVRO2K_LINE_OBSERVER_H

#include <cstdint>
#include <span>
#include <string_view>

#include "SerialPort.h"

namespace kavro::k2k {

// What became of the port, and why.
enum class LineChange {
  Opened,        // InicializaCom opened it
  OpenFailed,    // InicializaCom could not open it
  Reopened,      // a call opened it again after its device or connection was lost
  ReopenFailed,  // a call tried to, and it is still away
  Lost,          // its device went away or its connection was dropped
  Closed,        // FinalizaCom, or InicializaCom on an open port
};

class LineObserver {
 public:
  virtual ~LineObserver() = default;
  // Bytes written to the line (a request), as they were written.
  virtual void Sent(std::span<const std::uint8_t> /*bytes*/, Clock::time_point /*at*/) {}
  // Bytes read from the line while a reply was awaited, as they were read.
  virtual void Received(std::span<const std::uint8_t> /*bytes*/, Clock::time_point /*at*/) {}
  // The exchange that sent the last request is over: nothing more is read for it.
  virtual void ExchangeEnded(Clock::time_point /*at*/) {}
  // `reason`: why, in words, for a failure or a loss ("held by another program: ..."); ""
  // otherwise.
  virtual void Changed(LineChange /*change*/, std::string_view /*reason*/,
                       Clock::time_point /*at*/) {}
};

// The observer that observes nothing.
LineObserver& NoLineObserver();

}  // namespace kavro::k2k

#endif  // KAVRO2K_LINE_OBSERVER_H
