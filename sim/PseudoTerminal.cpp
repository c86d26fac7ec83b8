#include "PseudoTerminal.h"

#include "LineSpeed.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kavro::sim {

namespace {

struct Speed {
  speed_t constant;
  std::uint32_t bitsPerSecond;
};
constexpr Speed kSpeeds[] = {{B50, 50},         {B75, 75},        {B110, 110},     {B134, 134},
                             {B150, 150},       {B200, 200},      {B300, 300},     {B600, 600},
                             {B1200, 1200},     {B1800, 1800},    {B2400, 2400},   {B4800, 4800},
                             {B9600, 9600},     {B19200, 19200},  {B38400, 38400}, {B57600, 57600},
                             {B115200, 115200}, {B230400, 230400}};

const Speed* FindSpeed(std::uint32_t bitsPerSecond) {
  const auto it = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                               [&](const Speed& s) { return s.bitsPerSecond == bitsPerSecond; });
  return it == std::end(kSpeeds) ? nullptr : it;
}

}  // namespace

std::uint32_t BitsPerSecond(unsigned speed) {
  for (const Speed& s : kSpeeds) {
    if (s.constant == speed) return s.bitsPerSecond;
  }
  return 0;
}

bool IsLineSpeed(std::uint32_t bitsPerSecond) {
  return FindSpeed(bitsPerSecond) != nullptr;
}

PseudoTerminal::~PseudoTerminal() {
  Close();
}

bool PseudoTerminal::Open(std::string& error) {
  Close();
  auto fail = [&](const char* what) {
    error = std::string(what) + ": " + std::strerror(errno);
    Close();
    return false;
  };
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  if (grantpt(master_) != 0) return fail("grantpt");
  if (unlockpt(master_) != 0) return fail("unlockpt");
  char name[256];
  if (ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
  slaveName_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) return fail("open slave");
  termios mode{};
  if (tcgetattr(slave_, &mode) != 0) return fail("tcgetattr");
  cfmakeraw(&mode);
  cfsetispeed(&mode, B9600);
  cfsetospeed(&mode, B9600);
  if (tcsetattr(slave_, TCSANOW, &mode) != 0) return fail("tcsetattr");
  const int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
  return true;
}

bool PseudoTerminal::OpenDevice(const std::string& path, std::uint32_t bitsPerSecond,
                                std::string& error) {
  Close();
  auto fail = [&](const std::string& what) {
    error = path + ": " + what + ": " + std::strerror(errno);
    Close();
    return false;
  };
  const Speed* speed = FindSpeed(bitsPerSecond);
  if (speed == nullptr) {
    errno = EINVAL;
    return fail("speed " + std::to_string(bitsPerSecond));
  }
  master_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return fail("open");
  termios mode{};
  if (tcgetattr(master_, &mode) != 0) return fail("not a serial device");
  cfmakeraw(&mode);
  // No modem control: the line is up whatever carrier detect says, DTR stays up on close,
  // and no flow control.
  mode.c_cflag = (mode.c_cflag | CLOCAL | CREAD) & ~(HUPCL | CRTSCTS);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  cfsetispeed(&mode, speed->constant);
  cfsetospeed(&mode, speed->constant);
  if (tcsetattr(master_, TCSANOW, &mode) != 0) return fail("tcsetattr");
  tcflush(master_, TCIOFLUSH);
  slaveName_ = path;
  return true;
}

void PseudoTerminal::Close() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
  slaveName_.clear();
}

std::uint32_t PseudoTerminal::speed() const {
  const int fd = slave_ >= 0 ? slave_ : master_;
  const std::uint32_t bps = fd >= 0 ? ReadLineSpeed(fd) : 0;
  return bps != 0 ? bps : 9600;
}

}  // namespace kavro::sim
