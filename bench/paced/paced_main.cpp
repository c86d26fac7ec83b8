// Command 104 (a display message) through kavro2k to a paced kavro-sim at 9600 bit/s, beside
// its wire time: the 40-byte request and the 7-byte ACK at 10 bits a byte.
//
// Two runs: --pace (the simulator sends its replies at the line speed) and --pace-requests
// (it also lets each request take its wire time before answering, as a real line would; a
// pseudo-terminal's tcdrain returns at once, so only this run shows the request's share).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/protocol/Frame.h"
#include "common/protocol/Timing.h"
#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr int kSpeed = 9600;
constexpr int kRounds = 50;

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool Run(const std::string& pace, int port, double wire) {
  SimProcess sim(port, {pace});
  if (!sim.started() || (InicializaCom(port, kSpeed) & 0xFF) == 0) {
    std::fprintf(stderr, "bench_paced: could not start the simulator or open COM%d\n", port);
    return false;
  }
  std::array<std::uint8_t, 100> message{};
  for (int i = 0; i < 32; ++i) message[i] = static_cast<std::uint8_t>('A' + i % 26);
  message[32] = 2;
  // The first call also exchanges the RESET that starts the session.
  Envia_Dados(1, message.data(), 104, 33, 0);

  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const int result = Envia_Dados(1, message.data(), 104, 33, 0);
    const auto took = std::chrono::steady_clock::now() - start;
    if (result == 31) {
      times.push_back(Ms(took));
    } else {
      ++failed;
    }
  }
  FinalizaCom();
  sim.Stop();
  if (times.empty()) {
    std::printf("%s: every call failed\n", pace.c_str());
    return false;
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf(
      "%-16s %zu calls (%d failed): median %.2f ms, min %.2f, max %.2f; "
      "median / wire time %.3f\n",
      pace.c_str(), times.size(), failed, median, times.front(), times.back(), median / wire);
  return true;
}

}  // namespace

int main() {
  const std::size_t request = kavro::protocol::kMinFrame + 33, ack = kavro::protocol::kMinFrame;
  const double wire = Ms(kavro::protocol::WireTime(request + ack, kSpeed));
  std::printf("command 104 at %d bit/s; wire time (request %zu + ACK %zu bytes): %.2f ms\n", kSpeed,
              request, ack, wire);
  const bool paced = Run("--pace", 3, wire);
  const bool full = Run("--pace-requests", 4, wire);
  return paced && full ? 0 : 1;
}
