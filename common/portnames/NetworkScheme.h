// How a serial device server is reached, one name from the mapping to the port that opens
// it: RFC 2217 (the server's line set by telnet options) or a raw TCP socket.
#pragma once

namespace kavro::ports {

enum class NetworkScheme { Rfc2217, Tcp };

}  // namespace kavro::ports
