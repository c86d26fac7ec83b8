// Start-up figures of the console beside a bare Qt window of the same size.
// Each run is a fresh process, timed from its spawn to the end of its first
// paint (the window and every control in it); its peak resident memory comes
// from the kernel's accounting of the child. Both figures are medians.
//
//   bench_startup [runs]                one table on the platform of the
//                                       environment (offscreen without one)
//   bench_startup --child KIND [--smaps] one start of KIND (console, bare or
//                                       empty: bare without its line of text);
//                                       --smaps prints the process's memory
//                                       map at first paint to stderr
//   bench_startup --wine CHILD.EXE [runs]  the same table of the Windows
//                                       build's bench_startup_child.exe under
//                                       Wine's 64-bit loader (WINEPREFIX, on
//                                       the environment's X server)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/startup/StartupChild.h"

extern char** environ;

namespace {

struct Sample {
  double milliseconds;
  long peakKib;
};

// How a child is started: this program with --child, or a Windows child
// program under Wine.
struct Child {
  std::string program;
  std::vector<std::string> leading;  // the arguments before the kind
};

Sample RunOnce(const Child& child, const char* kind) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> arguments = child.leading;
  arguments.insert(arguments.begin(), child.program);
  arguments.emplace_back(kind);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, child.program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "bench_startup: cannot start %s\n", child.program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);

  std::string seen;
  char buffer[64];
  ssize_t n = 0;
  while (seen.find("painted") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<std::size_t>(n));
  const auto painted = std::chrono::steady_clock::now();
  close(out[0]);

  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (seen.find("painted") == std::string::npos) {
    std::fprintf(stderr, "bench_startup: %s never painted\n", kind);
    std::exit(1);
  }
  return {std::chrono::duration<double, std::milli>(painted - start).count(), usage.ru_maxrss};
}

template <typename T>
T MedianOf(std::vector<T> values) {
  auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The median of each figure on its own.
Sample Median(const std::vector<Sample>& samples) {
  std::vector<double> times;
  std::vector<long> peaks;
  for (const Sample& s : samples) {
    times.push_back(s.milliseconds);
    peaks.push_back(s.peakKib);
  }
  return {MedianOf(times), MedianOf(peaks)};
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
    return RunStartupChild(argv[2], argc > 3 && std::strcmp(argv[3], "--smaps") == 0);
  const bool wine = argc >= 3 && std::strcmp(argv[1], "--wine") == 0;
  if (wine) {
    argv += 2;
    argc -= 2;
  }

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

  Child child{std::filesystem::canonical("/proc/self/exe").string(), {"--child"}};
  if (wine) child = {"/usr/lib/wine/wine64", {std::filesystem::absolute(argv[0]).string()}};

  // The console reads and, on the first start, writes its settings file in
  // the working directory: give it a folder of its own.
  const auto folder =
      std::filesystem::temp_directory_path() / ("kavro-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  RunOnce(child, "console");  // creates sistema.ini, warms the caches

  std::vector<Sample> bare, empty, console;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(RunOnce(child, "bare"));
    empty.push_back(RunOnce(child, "empty"));
    console.push_back(RunOnce(child, "console"));
  }
  std::filesystem::remove_all(folder);

  const Sample b = Median(bare), e = Median(empty), c = Median(console);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::printf("platform %s, median of %d starts each\n",
              wine       ? "Windows under Wine"
              : platform ? platform
                         : "xcb",
              runs);
  std::printf("%-36s %12s %12s %8s\n", "figure", "console", "bare Qt", "ratio");
  std::printf("%-36s %12.1f %12.1f %8.2f\n", "start to first paint (ms)", c.milliseconds,
              b.milliseconds, c.milliseconds / b.milliseconds);
  std::printf("%-36s %12ld %12ld %8.2f\n", "peak resident memory (KiB)", c.peakKib, b.peakKib,
              static_cast<double>(c.peakKib) / static_cast<double>(b.peakKib));
  std::printf("(an empty window, no text: %.1f ms, %ld KiB; console/empty %.2f, %.2f)\n",
              e.milliseconds, e.peakKib, c.milliseconds / e.milliseconds,
              static_cast<double>(c.peakKib) / static_cast<double>(e.peakKib));
  return 0;
}
