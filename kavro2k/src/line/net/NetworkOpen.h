// Opens a network port of the line: the connection, TLS where the mapping asks for it, and
// RFC 2217's line settings, all by `deadline` (a time of `clock`, which the port keeps time
// by from then on).
#ifndef KAVRO2K_NETWORK_OPEN_H
#define KAVRO2K_NETWORK_OPEN_H

#include "SerialPort.h"
#include "net/NetworkTarget.h"

namespace kavro::k2k {

OpenOutcome OpenNetworkPort(const NetworkTarget& target, const PortOptions& options,
                            LineClock& clock, Clock::time_point deadline);

}  // namespace kavro::k2k

#endif  // KAVRO2K_NETWORK_OPEN_H
