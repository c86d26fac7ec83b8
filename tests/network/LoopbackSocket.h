// TCP on 127.0.0.1 as the network tests' own servers and clients use it.
#pragma once

#include <cstdint>

namespace kavro::test {

// A socket listening on a free loopback port, which goes to `port`; -1 when none could be made.
int ListenOnLoopback(std::uint16_t& port);

// A client connected to 127.0.0.1:`port`, without Nagle's delay; -1 when it cannot connect.
int ConnectToLoopback(std::uint16_t port);

}  // namespace kavro::test
