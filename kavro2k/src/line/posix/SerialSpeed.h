// Line speeds the C library's termios cannot express or report (Linux).
#ifndef KAVRO2K_SERIAL_SPEED_H
#define KAVRO2K_SERIAL_SPEED_H

#include <cstdint>
#include <optional>

namespace kavro::k2k {

// Sets input and output speed to `speed` bit/s, any value the driver takes.
bool SetOtherSpeed(int fd, std::uint32_t speed);
// The output speed the driver has set, which may differ from the one asked for.
std::optional<std::uint32_t> ActualSpeed(int fd);

}  // namespace kavro::k2k

#endif  // KAVRO2K_SERIAL_SPEED_H
