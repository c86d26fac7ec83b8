// Apart from PseudoTerminal.cpp because the kernel's termios headers and the C library's
// cannot meet in one file.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "LineSpeed.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kavro::sim {

std::uint32_t ReadLineSpeed(int fd) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
  return settings.c_ospeed;
}

}  // namespace kavro::sim
