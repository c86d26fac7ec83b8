// One open line and the host side of the protocol: exchanges with a deadline,
// the per-address sequence bit, and the device that goes away and comes back.
#ifndef KAVRO2K_SESSION_H
#define KAVRO2K_SESSION_H

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "SerialPort.h"
#include "protocol/Frame.h"

namespace kavro::k2k {

enum class CallOutcome {
  Replied,     // a valid reply of an expected kind; see the reply frame
  NotOpen,     // no port was opened
  NoResponse,  // nothing at all came back in time
  Failure,     // a bad, cut or unexpected reply, or the device is gone
};

// Which reply kinds a request expects. Any other kind is a failure and the
// request counts as not answered, so nothing the reply carried is lost.
enum class Expect { Command, Poll };

class Session {
 public:
  // Closes any open port first; resets every address's sequence state.
  OpenResult Open(int port, std::uint32_t speed);
  void Close();

  // Sends `command` with `data` to `address` (1..255) and waits for its reply.
  CallOutcome Call(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
                   Expect expect, protocol::Frame& reply);

 private:
  enum class Exchanged { Valid, NoResponse, Bad, Gone };

  struct AddressState {
    bool synced = false;
    bool sequence = false;
    bool hasUnacked = false;
    protocol::Frame unacked;  // with the sequence bit cleared
    Clock::time_point unackedAt{};
  };

  Exchanged Exchange(const protocol::Frame& request, Expect expect, protocol::Frame& reply);
  bool EnsureOpen();
  void DeviceGone();
  void ForgetSequences();

  std::unique_ptr<SerialPort> port_;
  int portNumber_ = 0;
  std::uint32_t speed_ = 0;
  bool lost_ = false;  // the device went away; try to reopen it on the next call
  std::array<AddressState, 256> addresses_{};
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_SESSION_H
