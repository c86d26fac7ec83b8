// One shape for every wire protocol behind the four calls: the Kavro session (kavro/) and the
// OSDP panel (osdp/) each implement it, and the library holds the open port's backend without
// asking which it is. A protocol's settings (line timing, a secure channel's key) are given
// when its backend is made; every call answers an Outcome, which ResultCode alone turns into
// the library's result codes. No wire format crosses this seam.
#ifndef KAVRO2K_BACKEND_H
#define KAVRO2K_BACKEND_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "PortDescription.h"
#include "SerialPort.h"

namespace kavro::k2k {

// The most data a command carries, and the most of a block a call reads or writes.
inline constexpr std::size_t kMaxBlock = 100;

// What a call on the line came to, whatever the protocol.
enum class Outcome {
  Accepted,    // the terminal carried the command out
  Refused,     // the terminal answered that it would not (NAK)
  Event,       // an event record was written into the caller's block
  NoEvent,     // the terminal has no event pending
  NotOpen,     // no port is open
  BadAddress,  // no terminal of this protocol has that address
  NoResponse,  // nothing came back in time (the line's echo of our own request aside)
  Failure,     // something came back but no valid answer; the line did not take the request;
               // the device has gone; a reader could not be brought online
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Opens the port (closing any port open first); every terminal starts afresh.
  virtual OpenResult Open(const PortDescription& port, std::uint32_t speed) = 0;
  // Why the last Open did not give Ok, in words, as the line said it.
  virtual const std::string& openReason() const = 0;
  // Does what the protocol does before the port is let go, then closes it.
  virtual void Close() = 0;
  // Envia_Dados: `command` with `data` to the terminal at `address`.
  virtual Outcome Send(std::uint8_t address, std::uint8_t command,
                       std::span<const std::uint8_t> data) = 0;
  // Recebe_Dados: the next event of the terminal at `address`, asked for with `command` (the
  // poll code). On Event the first bytes of its record are written into `record`, no more
  // than `record` holds and never more than the record; nothing is written otherwise.
  virtual Outcome TakeEvent(std::uint8_t address, std::uint8_t command,
                            std::span<std::uint8_t> record) = 0;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_BACKEND_H
