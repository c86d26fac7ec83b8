// Measures how long one command (a beep: 7 bytes out, 7 back) takes through
// kavro2k over a pseudo-terminal against a minimal in-process terminal, and
// the same exchange done by hand: write the request frame, read the reply.
// The difference is the library's own cost (flush, drain, decoding, state).
//
// Usage: bench_roundtrip [iterations]   (default 2000)
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/protocol/Frame.h"
#include "kavro2k.h"

namespace {

using namespace kavro::protocol;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

// A pseudo-terminal pair whose master side answers every request at once.
class Responder {
 public:
  Responder() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) Fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("grantpt/unlockpt");
    slavePath_ = ptsname(master_);
    if (pipe(stop_) != 0) Fail("pipe");
    thread_ = std::thread([this] { Run(); });
  }
  ~Responder() {
    const char byte = 0;
    if (write(stop_[1], &byte, 1) != 1) Fail("write");
    thread_.join();
    close(master_);
    close(stop_[0]);
    close(stop_[1]);
  }
  const std::string& slavePath() const { return slavePath_; }

 private:
  void Run() {
    FrameDecoder decoder;
    std::array<std::uint8_t, 256> chunk{};
    for (;;) {
      pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLHUP) {  // no slave open yet, or between runs
        poll(nullptr, 0, 1);
        continue;
      }
      const ssize_t n = read(master_, chunk.data(), chunk.size());
      for (ssize_t i = 0; i < n; ++i) {
        if (decoder.Push(chunk[static_cast<std::size_t>(i)]) != FrameDecoder::Result::Complete) {
          continue;
        }
        // A RESET gets its RESET ACK with the token, anything else an ACK.
        const Frame& request = decoder.frame();
        const std::uint8_t token[] = {request.data[0]};
        const Frame reply = request.isReset() ? MakeReply(request, ReplyKind::ResetAck, token)
                                              : MakeReply(request, ReplyKind::Ack);
        std::array<std::uint8_t, kMaxFrame> wire{};
        const std::size_t size = EncodeFrame(reply, wire);
        if (write(master_, wire.data(), size) != static_cast<ssize_t>(size)) Fail("write reply");
      }
    }
  }

  int master_ = -1;
  int stop_[2] = {-1, -1};
  std::string slavePath_;
  std::thread thread_;
};

double Microseconds(Clock::duration d, int iterations) {
  return std::chrono::duration<double, std::micro>(d).count() / iterations;
}

double LibraryRoundTrip(int iterations) {
  Responder responder;
  char pattern[] = "/tmp/kavro2k-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("mkdtemp");
  const std::string folder = pattern;
  if (symlink(responder.slavePath().c_str(), (folder + "/COM1").c_str()) != 0) Fail("symlink");
  setenv("KAVRO2K_PORTS", folder.c_str(), 1);
  if ((InicializaCom(1, 115200) & 0xFF) == 0) Fail("InicializaCom");

  std::array<std::uint8_t, 100> block{};
  Envia_Dados(1, block.data(), 8, 0, 0);  // puts the address in step
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    if (Envia_Dados(1, block.data(), 8, 0, 0) != 31) {
      std::fprintf(stderr, "Envia_Dados failed at %d\n", i);
      std::exit(1);
    }
  }
  const auto elapsed = Clock::now() - start;
  FinalizaCom();
  std::filesystem::remove_all(folder);
  return Microseconds(elapsed, iterations);
}

double BareRoundTrip(int iterations) {
  Responder responder;
  const int fd = open(responder.slavePath().c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) Fail("open slave");
  termios raw{};
  tcgetattr(fd, &raw);
  cfmakeraw(&raw);
  tcsetattr(fd, TCSANOW, &raw);

  std::array<std::uint8_t, kMaxFrame> request{};
  const std::size_t size = EncodeFrame(MakeRequest(1, 8, {}, false), request);
  std::array<std::uint8_t, kMaxFrame> reply{};
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    if (write(fd, request.data(), size) != static_cast<ssize_t>(size)) Fail("write");
    std::size_t got = 0;
    while (got < kMinFrame) {
      const ssize_t n = read(fd, reply.data() + got, kMinFrame - got);
      if (n <= 0) Fail("read");
      got += static_cast<std::size_t>(n);
    }
  }
  const auto elapsed = Clock::now() - start;
  close(fd);
  return Microseconds(elapsed, iterations);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const double bare = BareRoundTrip(iterations);
  const double library = LibraryRoundTrip(iterations);
  std::printf("command round trip over a pseudo-terminal, %d iterations\n", iterations);
  std::printf("  bare write + read  : %9.1f us\n", bare);
  std::printf("  kavro2k Envia_Dados: %9.1f us\n", library);
  std::printf("  ratio library/bare: %9.2f\n", library / bare);
  return 0;
}
