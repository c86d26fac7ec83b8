/*
 * Puts simulated terminals behind a real pseudo-terminal, so that a host opening a device path
 * reaches them through the operating system. The constructor prepares both sides, publishes the
 * slave as a link and starts a thread last. That thread reads the master, lets a RequestReader cut
 * the bytes into frames and writes back what Respond returns. A byte in the wake pipe ends it, and
 * Vanish joins it before closing the descriptors it uses.
 */
#include "FakeTerminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "RequestReader.h"

namespace kavro::test {
namespace {

using protocol::Frame;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

FakeTerminal::FakeTerminal(const std::string& folder, int port,
                           const std::set<std::uint8_t>& addresses)
    : FaultyTerminals(addresses) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  // The slave can be opened once it has been granted and unlocked, so both calls come before open.
  if (grantpt(master_) != 0) Fail("grantpt");
  if (unlockpt(master_) != 0) Fail("unlockpt");
  const char* name = ptsname(master_);
  if (name == nullptr) Fail("ptsname");
  slavePath_ = name;
  slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open " + slavePath_);
  termios raw{};
  if (tcgetattr(slave_, &raw) != 0) Fail("tcgetattr");
  // Without raw mode the terminal driver would echo bytes, translate line ends and act on control
  // characters, and binary frames would not get through unchanged.
  cfmakeraw(&raw);
  if (tcsetattr(slave_, TCSANOW, &raw) != 0) Fail("tcsetattr");
  if (pipe(wake_) != 0) Fail("pipe");

  linkPath_ = folder + "/COM" + std::to_string(port);
  // A link left under this name would make symlink fail; an error here, such as no link at all,
  // does not matter.
  unlink(linkPath_.c_str());
  if (symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) Fail("symlink " + linkPath_);
  thread_ = std::thread([this] { Run(); });
}

FakeTerminal::~FakeTerminal() {
  Vanish();
  // Remove the link only while it is ours: a terminal that took our place keeps its own.
  char target[256] = {};
  // readlink adds no terminating zero: the zeroed buffer and the one byte held back supply it.
  if (readlink(linkPath_.c_str(), target, sizeof target - 1) > 0 && slavePath_ == target) {
    unlink(linkPath_.c_str());
  }
}

void FakeTerminal::Vanish() {
  // After the first call the thread is no longer joinable and the descriptors are -1, so the
  // destructor can call this again after a test has.
  if (thread_.joinable()) {
    const char stop = 'x';
    if (write(wake_[1], &stop, 1) != 1) Fail("write to wake pipe");
    thread_.join();
  }
  for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void FakeTerminal::Run() {
  using Clock = std::chrono::steady_clock;
  sim::RequestReader reader;
  std::array<std::uint8_t, 256> chunk{};
  // Binds the time of the current round into the callback that the reader runs for a frame.
  const auto answer = [&](Clock::time_point now) {
    return [this, now](const Frame& frame) {
      const std::vector<std::uint8_t> out = Respond(frame, now);
      if (!out.empty() &&
          write(master_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
        Fail("write to master");
      }
    };
  };
  for (;;) {
    // Wait for bytes, or for the frame in progress to time out.
    int timeout = -1;
    if (const auto deadline = reader.Deadline()) {
      // Rounded up, since 0.4 ms cut to 0 would make poll return at once, over and over, until the
      // deadline. Clamped at 0, since a negative timeout means waiting without end.
      timeout = static_cast<int>(std::max<long long>(
          0, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count()));
    }
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const Clock::time_point now = Clock::now();
    // A frame whose time has run out is ended before new bytes are pushed, so that they do not get
    // added to it.
    reader.Expire(now, answer(now));
    if ((fds[0].revents & POLLIN) == 0) continue;
    const ssize_t n = read(master_, chunk.data(), chunk.size());
    // A failed read gives -1 and the loop does not run.
    for (ssize_t i = 0; i < n; ++i)
      reader.Push(chunk[static_cast<std::size_t>(i)], now, answer(now));
  }
}

}  // namespace kavro::test
