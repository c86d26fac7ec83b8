// Command 104 through ser2net with no library: a plain socket that writes the request and
// reads the reply, nothing else (no quiet time, no flush, no deadline, no Telnet
// negotiation). What it takes is what ser2net and the paced simulator take; the library's
// call through the same server, less this, is the library's own part.
#pragma once

#include <cstdint>
#include <vector>

// The time of each of `rounds` commands through ser2net on 127.0.0.1:`port`, in ms, the
// requests inside Telnet (IAC doubled, the server's commands skipped) when `telnet`; one
// that fails (no reply within a second, or the connection lost) is not counted.
std::vector<double> BareCommands(std::uint16_t port, bool telnet, int rounds, int& failed);
