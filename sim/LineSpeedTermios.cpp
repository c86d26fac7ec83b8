#include <termios.h>

#include "LineSpeed.h"
#include "PseudoTerminal.h"

namespace kavro::sim {

std::uint32_t ReadLineSpeed(int fd) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return 0;
  return BitsPerSecond(cfgetospeed(&mode));
}

}  // namespace kavro::sim
