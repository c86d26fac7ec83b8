// Paced calls at 9600 bit/s through the library's Windows build under Wine, beside the
// native build: the same C client makes the same calls against a simulator that sends its
// replies at the line speed (--pace). The client times each call itself, so neither the
// pipe to it nor Wine's start is counted.
//
// Prints, per build, the median of a beep (command 8, ACK) and of a poll with no event
// pending, then one line per call kind: "wine/native CALL: W ms beside N ms, ratio R".
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "LineClient.h"
#include "WinePrefix.h"
#include "library_sim_process.h"

namespace {

constexpr int kRounds = 20;

struct Call {
  const char* name;
  const char* request;
  const char* result;  // what every round must return
};
constexpr Call kCalls[] = {{"beep", "send 1 8", "31"}, {"poll", "poll 1 207 22", "41"}};

// The medians of kCalls in ms, empty when something failed (said on standard error).
std::vector<double> Medians(const char* build, std::vector<std::string> command, int port,
                            bool wine) {
  SimProcess sim(port, {"--pace"});
  LineClient client(std::move(command));
  if (!sim.started() || (wine && !MapComPort(port, sim.link()))) {
    std::fprintf(stderr, "bench_wine: %s: could not start the simulator on COM%d\n", build, port);
    return {};
  }
  if (client.ReadLine(kWineStart) != kClientReady) {
    std::fprintf(stderr, "bench_wine: %s: the client did not start: \"%s\"\n", build,
                 client.Transcript().c_str());
    return {};
  }
  // The first call also puts the terminal's address in step (RESET).
  if (client.Call("open " + std::to_string(port) + " 9600") != "1" ||
      client.Call("send 1 8") != "31") {
    std::fprintf(stderr, "bench_wine: %s: COM%d did not open or answer\n", build, port);
    return {};
  }
  std::vector<double> medians;
  for (const Call& call : kCalls) {
    const std::string timed =
        client.Call("time " + std::to_string(kRounds) + " " + call.request, std::chrono::minutes(1));
    // "median MEDIAN MIN MAX us results R..."
    std::istringstream words(timed);
    std::string word, unit;
    double median = 0, least = 0, most = 0;
    words >> word >> median >> least >> most >> unit >> word;
    int good = 0;
    for (std::string result; words >> result;) good += result == call.result;
    std::printf("%-6s %-5s %d calls (%d returned %s): median %.2f ms, min %.2f, max %.2f\n", build,
                call.name, kRounds, good, call.result, median / 1000, least / 1000, most / 1000);
    if (good != kRounds) return {};
    medians.push_back(median / 1000);
  }
  client.Call("close");
  return medians;
}

}  // namespace

int main() {
  const std::vector<double> native = Medians("native", NativeClientCommand(), 21, false);
  const std::vector<double> wine = Medians("wine", WineClientCommand(), 22, true);
  WaitForWineToEnd();
  if (native.empty() || wine.empty()) return 1;
  for (std::size_t i = 0; i < std::size(kCalls); ++i) {
    std::printf("wine/native %s: %.2f ms beside %.2f ms, ratio %.2f\n", kCalls[i].name, wine[i],
                native[i], wine[i] / native[i]);
  }
  return 0;
}
