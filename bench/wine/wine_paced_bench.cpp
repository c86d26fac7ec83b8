// Paced calls at 9600 bit/s through the library's Windows build under Wine, beside the
// native build: the same C client makes the same calls against a simulator that sends its
// replies at the line speed (--pace). The client times each call itself, so neither the
// pipe to it nor Wine's start is counted, and the two builds take turns call by call, so
// that both meet the same load on the machine.
//
// Prints, per build and call kind (a beep, command 8, answered ACK; a poll with no event
// pending), the median, least and most, then one line per call kind:
// "wine/native CALL: W ms beside N ms, ratio R".
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "LineClient.h"
#include "WinePrefix.h"
#include "library_sim_process.h"

namespace {

constexpr int kRounds = 50;

struct Call {
  const char* name;
  const char* request;
  const char* result;  // what every call must return
};
constexpr Call kCalls[] = {{"beep", "send 1 8", "31"}, {"poll", "poll 1 207 22", "41"}};

// One build of the library with its own simulator, the client's line open.
struct Build {
  Build(const char* name, std::vector<std::string> command, int port, bool wine)
      : name(name), sim(port, {"--pace"}), client(std::move(command)) {
    if (!sim.started() || (wine && !MapComPort(port, sim.link()))) {
      std::fprintf(stderr, "bench_wine: %s: could not start the simulator on COM%d\n", name, port);
    } else if (client.ReadLine(kWineStart) != kClientReady) {
      std::fprintf(stderr, "bench_wine: %s: the client did not start: \"%s\"\n", name,
                   client.Transcript().c_str());
    } else if (client.Call("open " + std::to_string(port) + " 9600") != "1" ||
               client.Call("send 1 8") != "31") {  // also puts the address in step (RESET)
      std::fprintf(stderr, "bench_wine: %s: COM%d did not open or answer\n", name, port);
    } else {
      ready = true;
    }
  }
  // One timed call in ms, or a negative number when it failed.
  double Time(const Call& call) {
    std::istringstream words(client.Call(std::string("time 1 ") + call.request));
    // "median MEDIAN MIN MAX us results R"
    std::string word, unit, result;
    double median = -1, least = 0, most = 0;
    words >> word >> median >> least >> most >> unit >> word >> result;
    if (result != call.result) return -1;
    return median / 1000;
  }

  const char* name;
  SimProcess sim;  // first: the native client takes its port folder from the environment
  LineClient client;
  bool ready = false;
  std::vector<double> times[std::size(kCalls)];
};

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  Build native("native", NativeClientCommand(), 21, false);
  Build wine("wine", WineClientCommand(), 22, true);
  if (!native.ready || !wine.ready) return 1;
  for (int round = 0; round < kRounds; ++round) {
    for (Build* build : {&native, &wine}) {
      for (std::size_t i = 0; i < std::size(kCalls); ++i) {
        const double took = build->Time(kCalls[i]);
        if (took < 0) {
          std::fprintf(stderr, "bench_wine: %s: a %s failed\n", build->name, kCalls[i].name);
          return 1;
        }
        build->times[i].push_back(took);
      }
    }
  }
  for (Build* build : {&native, &wine}) {
    for (std::size_t i = 0; i < std::size(kCalls); ++i) {
      const auto& times = build->times[i];
      std::printf("%-6s %-5s %d calls: median %.2f ms, min %.2f, max %.2f\n", build->name,
                  kCalls[i].name, kRounds, Median(times),
                  *std::min_element(times.begin(), times.end()),
                  *std::max_element(times.begin(), times.end()));
    }
  }
  for (std::size_t i = 0; i < std::size(kCalls); ++i) {
    const double w = Median(wine.times[i]), n = Median(native.times[i]);
    std::printf("wine/native %s: %.2f ms beside %.2f ms, ratio %.2f\n", kCalls[i].name, w, n,
                w / n);
  }
  wine.client.Stop();
  WaitForWineToEnd();
  return 0;
}
