// The POSIX serial port, on termios (../README.md says why).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/serial.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "SerialPort.h"
#include "common/portnames/PortAccess.h"
#include "common/portnames/PortHolder.h"
#include "common/portnames/RuntimeLink.h"
#include "common/protocol/Timing.h"
#if defined(__linux__)
#include "SerialSpeed.h"
#endif

namespace kavro::k2k {
namespace {

std::optional<speed_t> SpeedConstant(std::uint32_t speed) {
  switch (speed) {
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return std::nullopt;  // 14400: no B constant
  }
}

// Sets the speed and checks that the driver took it: within the 2 % a UART
// tolerates, never quietly another speed.
bool SetSpeed(int fd, termios& settings, std::uint32_t speed) {
  const auto constant = SpeedConstant(speed);
  if (constant) {
    if (cfsetispeed(&settings, *constant) != 0 || cfsetospeed(&settings, *constant) != 0 ||
        tcsetattr(fd, TCSANOW, &settings) != 0) {
      return false;
    }
  } else {
#if defined(__linux__)
    if (tcsetattr(fd, TCSANOW, &settings) != 0 || !SetOtherSpeed(fd, speed)) return false;
#else
    return false;
#endif
  }
#if defined(__linux__)
  const auto actual = ActualSpeed(fd);
  if (!actual) return false;
  return std::abs(static_cast<long>(*actual) - static_cast<long>(speed)) * 50 <=
         static_cast<long>(speed);
#else
  termios check{};
  return tcgetattr(fd, &check) == 0 && cfgetospeed(&check) == *constant;
#endif
}

void Pause(Clock::duration length) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(length).count();
  if (ns <= 0) return;
  const timespec pause{static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
  nanosleep(&pause, nullptr);
}

// How the port switches an RS-485 line's direction itself.
enum class RtsControl { None, Kernel, AroundWrites };

// Asks the driver for the kernel's RS-485 mode (RTS on while sending); where it
// has none, the port raises RTS around its writes. Empty when the port has no RTS.
std::optional<RtsControl> StartDirectionControl(int fd, Direction direction) {
  if (direction == Direction::Adapter) return RtsControl::None;
#if defined(__linux__)
  serial_rs485 rs485{};
  rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
  if (ioctl(fd, TIOCSRS485, &rs485) == 0) return RtsControl::Kernel;
#endif
  int rts = TIOCM_RTS;
  if (ioctl(fd, TIOCMBIC, &rts) != 0) return std::nullopt;  // receiving until we write
  return RtsControl::AroundWrites;
}

timespec Remaining(LineClock& clock, Clock::time_point deadline) {
  const auto left = std::max(deadline - clock.Now(), Clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// Waits for `events` on `fd` until the deadline.
IoResult WaitFor(LineClock& clock, int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const timespec left = Remaining(clock, deadline);
    const int ready = ppoll(&entry, 1, &left, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return IoResult::Gone;
    }
    if (ready == 0) return IoResult::Timeout;
    if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) return IoResult::Gone;
    return IoResult::Ok;
  }
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, std::uint32_t speed, LineClock& clock)
      : fd_(fd), speed_(speed), clock_(clock) {}
  void SetRtsControl(RtsControl control) { rts_ = control; }
  ~PosixSerialPort() override {
    // The exclusive flag outlives us if someone else holds the device open.
    ioctl(fd_, TIOCNXCL);
    close(fd_);  // also releases the lock
  }

  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override {
    if (rts_ == RtsControl::AroundWrites && !driving_) {
      int rts = TIOCM_RTS;
      if (ioctl(fd_, TIOCMBIS, &rts) != 0) return IoResult::Gone;
      driving_ = true;
    }
    while (!bytes.empty()) {
      const ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return IoResult::Gone;
      const IoResult waited = WaitFor(clock_, fd_, POLLOUT, deadline);
      if (waited != IoResult::Ok) return waited;
    }
    return IoResult::Ok;
  }

  IoResult Drain(Clock::time_point deadline) override {
    // tcdrain has no timeout; wait on the output queue first so that a device
    // that stops taking bytes cannot hold the call.
    for (;;) {
      int queued = 0;
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return IoResult::Gone;
      if (queued <= 0) break;
      const auto now = clock_.Now();
      if (now >= deadline) return IoResult::Timeout;
      // Sleep while the queued bytes go out, at least 1 ms, never past the deadline.
      const auto leaving =
          std::max<Clock::duration>(protocol::WireTime(static_cast<std::size_t>(queued), speed_),
                                    std::chrono::milliseconds(1));
      Pause(std::min<Clock::duration>(leaving, deadline - now));
    }
    while (tcdrain(fd_) != 0) {
      if (errno != EINTR) return IoResult::Gone;
    }
    if (driving_) {
      // The driver's queue is empty when the last byte enters the UART's shift
      // register: let it leave before letting go of the line.
      Pause(protocol::WireTime(1, speed_));
      int rts = TIOCM_RTS;
      if (ioctl(fd_, TIOCMBIC, &rts) != 0) return IoResult::Gone;
      driving_ = false;
    }
    return IoResult::Ok;
  }

  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                std::size_t& got) override {
    got = 0;
    for (;;) {
      const IoResult waited = WaitFor(clock_, fd_, POLLIN, deadline);
      if (waited != IoResult::Ok) return waited;
      const ssize_t n = read(fd_, buffer.data(), buffer.size());
      if (n > 0) {
        got = static_cast<std::size_t>(n);
        return IoResult::Ok;
      }
      // End of file on a terminal: the other side hung up.
      if (n == 0) return IoResult::Gone;
      if (errno != EINTR && errno != EAGAIN) return IoResult::Gone;
    }
  }

  IoResult FlushInput() override {
    if (tcflush(fd_, TCIFLUSH) != 0) return IoResult::Gone;
    // A hung-up line shows in poll at once; find it here rather than after the write.
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, 0) > 0 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return IoResult::Gone;
    }
    return IoResult::Ok;
  }

 private:
  int fd_;
  std::uint32_t speed_;
  LineClock& clock_;
  RtsControl rts_ = RtsControl::None;
  bool driving_ = false;  // RTS raised by a write, until its drain
};

// Who holds `path`, in words.
std::string HeldBy(const std::string& path) {
#if defined(__linux__)
  if (const std::optional<ports::PortHolder> holder = ports::FindPortHolder(path)) {
    return "held by another program: " + ports::Describe(*holder);
  }
#endif
  return "held by another program (not one of this user's, or not to be seen)";
}

// An open of `path` that failed with `error`, and why in words.
OpenOutcome OpenError(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR || error == ENXIO || error == ENODEV) {
    return {nullptr, OpenResult::Missing, "no such port: " + path + " is not there"};
  }
  if (error == EBUSY || error == EWOULDBLOCK) return {nullptr, OpenResult::Busy, HeldBy(path)};
  if (error == EACCES || error == EPERM) {
    struct stat info {};
    const std::string why = stat(path.c_str(), &info) == 0
                                ? ports::AccessProblem(info, ports::Identity::Current())
                                : std::string();
    return {nullptr, OpenResult::Failed,
            "not allowed to open " + path + (why.empty() ? "" : ": " + why)};
  }
  return {nullptr, OpenResult::Failed,
          path + " would not open: " + std::string(std::strerror(error))};
}

}  // namespace

OpenOutcome OpenSerialPort(const SerialDevice& device, const PortOptions& options,
                           LineClock& clock) {
  // Non-blocking, so that opening does not wait for a modem line.
  const int fd = open(device.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenError(device.path, errno);
  // The line a dead simulator's link leads to may by now be another program's terminal:
  // its line is gone.
  if (struct stat line{}; device.runtimeLink && fstat(fd, &line) == 0 &&
                          ports::LinkOutlivedItsLine(device.path, line)) {
    close(fd);
    return {nullptr, OpenResult::Missing,
            "no such port: the link " + device.path +
                " outlived its line (the simulator that made it has ended)"};
  }

  // Two locks: TIOCEXCL stops other openers of the terminal (but not root),
  // flock stops anyone who also takes it, root included.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    return OpenError(device.path, error == EWOULDBLOCK ? EBUSY : error);
  }
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) {
    close(fd);
    return {nullptr, OpenResult::Failed, device.path + " is not a serial port (not a terminal)"};
  }
  if (ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    close(fd);
    return OpenError(device.path, error);
  }
  auto port = std::make_unique<PosixSerialPort>(fd, options.speed, clock);

  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (!SetSpeed(fd, settings, options.speed)) {
    return {nullptr, OpenResult::Failed,
            device.path + " cannot be set to " + std::to_string(options.speed) +
                " bit/s 8N1 (within the 2 % a UART takes)"};
  }
  const auto rts = StartDirectionControl(fd, options.direction);
  if (!rts) {
    return {nullptr, OpenResult::Failed,
            device.path + " cannot switch the line's direction by RTS (KAVRO2K_DIRECTION=rts)"};
  }
  port->SetRtsControl(*rts);
  tcflush(fd, TCIOFLUSH);
  return {std::move(port), OpenResult::Ok};
}

}  // namespace kavro::k2k
