// The speed the other end of a pseudo-terminal set on it, in bit/s, speeds without a B
// constant (14400) included; 0 when it cannot be read. One file per system: the kernel's
// termios2 on Linux, termios elsewhere.
#pragma once

#include <cstdint>

namespace kavro::sim {

std::uint32_t ReadLineSpeed(int fd);

}  // namespace kavro::sim
