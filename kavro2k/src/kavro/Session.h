// One open line and the host side of the Kavro protocol, as a backend of the four calls:
// exchanges with a deadline, the per-address sequence bit and state (AddressState.h), the
// RESET that puts an address in step, and the device that goes away and comes back. The
// port and the clock come from outside (SerialPort.h), so all of it runs as well on a line
// model in memory.
#ifndef KAVRO2K_SESSION_H
#define KAVRO2K_SESSION_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "AddressState.h"
#include "Backend.h"
#include "KavroSettings.h"
#include "LineExchange.h"
#include "LineObserver.h"
#include "ReopeningPort.h"
#include "SerialPort.h"
#include "common/protocol/Frame.h"

namespace kavro::k2k {

// Which reply kinds a request expects. Any other kind is a failure and the
// request counts as not answered, so nothing the reply carried is lost.
enum class Expect { Command, Poll };

class Session final : public Backend {
 public:
  Session(PortOpener& ports, LineClock& clock, const KavroSettings& settings = {},
          LineObserver& observer = NoLineObserver())
      : line_(ports, clock, observer),
        exchange_(clock, observer),
        clock_(clock),
        settings_(settings) {}

  // Closes any open port first (see Close); every address starts OutOfStep.
  OpenResult Open(const PortDescription& port, std::uint32_t speed) override;
  const std::string& openReason() const override { return line_.reason(); }
  // Confirms each event still unconfirmed (see ConfirmEvents), then closes the port
  // and forgets every address's state. Never connects again to a server whose connection
  // was lost: it closes at once (a local device that is back is opened again, at once).
  void Close() override;

  // Send: a command, answered by ACK or NAK. TakeEvent: a poll, answered by EVENT, NO EVENT
  // or NAK. Either waits for the reply of `address` (1..255).
  Outcome Send(std::uint8_t address, std::uint8_t command,
               std::span<const std::uint8_t> data) override;
  Outcome TakeEvent(std::uint8_t address, std::uint8_t command,
                    std::span<std::uint8_t> record) override;

 private:
  // A request that got no valid reply (its sequence bit cleared), and when.
  struct Unanswered {
    protocol::Frame request;
    Clock::time_point at{};
  };
  struct Address {
    AddressState state = AddressState::OutOfStep;
    bool sequence = false;
    std::optional<Unanswered> unanswered;
  };

  Outcome Call(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
               Expect expect, std::span<std::uint8_t> record);
  // Tells each terminal whose last delivered event is unconfirmed that it has it: one
  // RESET exchange each (within its own limit), the next address after no answer, none
  // after the device has gone.
  void ConfirmEvents();
  Exchanged PutInStep(std::uint8_t address, Clock::time_point deadline);
  // One exchange of `request`, never past `deadline` (the call's).
  Exchanged Exchange(const protocol::Frame& request, Expect expect, protocol::Frame& reply,
                     Clock::time_point deadline);

  // A device that goes away is opened again on a later call. Every address keeps its
  // state meanwhile, so the first RESET after it is back still confirms what was taken
  // before it went.
  ReopeningPort line_;
  LineExchange exchange_;
  LineClock& clock_;
  KavroSettings settings_;
  std::uint8_t resetToken_ = 0;
  std::array<Address, 256> addresses_{};
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_SESSION_H
