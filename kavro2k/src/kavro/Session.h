// One open line and the host side of the protocol: exchanges with a deadline,
// the per-address sequence bit, the RESET that puts an address in step, and
// the device that goes away and comes back. The port and the clock come from
// outside (SerialPort.h), so all of it runs as well on a line model in memory.
#ifndef KAVRO2K_SESSION_H
#define KAVRO2K_SESSION_H

#include <array>
#include <cstdint>
#include <span>

#include "LineSettings.h"
#include "ReopeningPort.h"
#include "SerialPort.h"
#include "common/protocol/Frame.h"

namespace kavro::k2k {

enum class CallOutcome {
  Replied,     // a valid reply of an expected kind; see the reply frame
  NotOpen,     // no port was opened
  NoResponse,  // no reply at all came back in time (the line's echo of our own request aside)
  Failure,     // a bad, cut or unexpected reply, or the device is gone
};

// Which reply kinds a request expects. Any other kind is a failure and the
// request counts as not answered, so nothing the reply carried is lost.
enum class Expect { Command, Poll };

class Session {
 public:
  Session(PortOpener& ports, LineClock& clock) : line_(ports), clock_(clock) {}

  // Closes any open port first (see Close); resets every address's sequence state.
  OpenResult Open(const PortDescription& port, std::uint32_t speed,
                  const LineSettings& settings = {});
  // Confirms each event still unconfirmed (see ConfirmEvents), then closes the port
  // and forgets every address's sequence state.
  void Close();

  // Sends `command` with `data` to `address` (1..255) and waits for its reply.
  CallOutcome Call(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
                   Expect expect, protocol::Frame& reply);

 private:
  enum class Exchanged { Valid, NoResponse, Bad, Gone };

  struct AddressState {
    bool synced = false;
    bool sequence = false;
    bool tookReply = false;  // a valid reply came since the last RESET
    // The last valid reply carried an event, and the terminal has not yet been told
    // that it reached us: it would deliver the event again after a RESET saying
    // "nothing taken", so another caller of the port would see it a second time.
    bool eventUnconfirmed = false;
    bool hasUnacked = false;
    protocol::Frame unacked;  // with the sequence bit cleared
    Clock::time_point unackedAt{};
  };

  // Tells each terminal whose last delivered event is unconfirmed that it has it: one
  // RESET exchange each, the next address after no answer, none after the device has gone.
  void ConfirmEvents();
  Exchanged PutInStep(std::uint8_t address);
  Exchanged Exchange(const protocol::Frame& request, Expect expect, protocol::Frame& reply);
  bool Answers(const protocol::Frame& reply, const protocol::Frame& request, Expect expect) const;

  // A device that goes away is opened again on a later call. Every address keeps its
  // sequence state meanwhile, so the first RESET after it is back still confirms what
  // was taken before it went.
  ReopeningPort line_;
  LineClock& clock_;
  LineSettings settings_;
  std::uint8_t resetToken_ = 0;
  Clock::time_point quietFrom_{};  // the line's last known activity
  std::array<AddressState, 256> addresses_{};
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_SESSION_H
