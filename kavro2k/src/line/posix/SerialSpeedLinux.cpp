// Speeds that have no B constant (14400 bit/s) and the speed a driver really
// set, through the kernel's termios2. Apart from SerialPortPosix.cpp because
// the kernel's termios headers and the C library's cannot meet in one file.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "SerialSpeed.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kavro::k2k {

bool SetOtherSpeed(int fd, std::uint32_t speed) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = speed;
  settings.c_ospeed = speed;
  return ioctl(fd, TCSETS2, &settings) == 0;
}

std::optional<std::uint32_t> ActualSpeed(int fd) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
  return settings.c_ospeed;
}

}  // namespace kavro::k2k
