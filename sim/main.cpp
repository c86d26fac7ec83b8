// kavro-sim: Kavro terminals on a pseudo-terminal, for the library and the console to talk to.
// See README.md beside this file for the input lines and the output lines.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "InputSource.h"
#include "Options.h"
#include "OutputPrinter.h"
#include "Simulator.h"
#include "WakeTime.h"
#ifdef KAVRO_SIM_WINDOW
#include "RunWindow.h"
#endif

namespace {

using kavro::sim::Clock;

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

bool CatchSignals() {
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return true;
}

class Printer : public kavro::sim::SimulatorListener {
 public:
  void OnLine(const std::string& line) override { kavro::sim::PrintOutputLine(line); }
  void OnChanged(std::uint8_t) override {}
  void OnError(const std::string& message) override { kavro::sim::PrintComplaint(message); }
  void OnLineOpenChanged(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
  kavro::sim::CommandLine options;
  const std::string bad =
      kavro::sim::ParseCommandLine(kavro::ports::ProgramArguments(argc, argv), options);
  if (!bad.empty()) {
    std::fprintf(stderr, "kavro-sim: %s\n%s", bad.c_str(), kavro::sim::kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kavro::sim::kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kavro-sim %s\n", KAVRO_VERSION);
    return 0;
  }

  if (options.key.from == kavro::ports::KeyOption::From::CommandLine) {
    std::fprintf(stderr, "kavro-sim: %s\n", kavro::ports::KeyOnCommandLineWarning().c_str());
  }
  if (const std::string problem = kavro::sim::TakeKey(options, STDIN_FILENO); !problem.empty()) {
    std::fprintf(stderr, "kavro-sim: %s\n", problem.c_str());
    return 2;
  }

  kavro::sim::InputSource script(options.script);
  if (!options.script.empty()) {
    std::ifstream file(options.script, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "kavro-sim: cannot read %s: %s\n", options.script.c_str(),
                   std::strerror(errno));
      return 2;
    }
    std::ostringstream text;
    text << file.rdbuf();
    script.Feed(text.str());
    script.Finish();
  }
  kavro::sim::InputSource input("stdin");

  if (!CatchSignals()) {
    std::perror("kavro-sim: pipe");
    return 1;
  }
  if (options.gui) {
#ifdef KAVRO_SIM_WINDOW
    return kavro::sim::gui::RunWindow(options, std::move(script), signalPipe[0], argc, argv);
#else
    std::fputs("kavro-sim: this build has no window (--gui)\n", stderr);
    return 2;
#endif
  }
  // The kernel may otherwise defer our wake-ups by 50 us to batch them; a paced reply
  // keeps to its bytes' times as closely as the scheduler lets it.
  prctl(PR_SET_TIMERSLACK, 1UL);
  Printer printer;
  kavro::sim::Simulator simulator(options.simulator, printer);
  if (!simulator.OpenLine()) return 1;

  bool quit = false;
  const auto execute = [&](const kavro::sim::InputCommand& command) -> std::string {
    if (std::holds_alternative<kavro::sim::Quit>(command)) {
      quit = true;
      return {};
    }
    return simulator.Execute(command, Clock::now());
  };
  const auto complain = [&](const std::string& message) { printer.OnError(message); };
  // Without a script or --stay, the end of standard input ends the simulator.
  const bool stdinEnds = options.script.empty() && !options.stay;

  while (!quit) {
    const auto now = Clock::now();
    script.Run(now, execute, complain);
    if (!quit) input.Run(now, execute, complain);
    simulator.Tick(now);
    if (quit || (stdinEnds && input.exhausted())) break;

    pollfd fds[3] = {{signalPipe[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, 0, 0}};
    if (!input.finished()) fds[1].fd = STDIN_FILENO;
    if (simulator.lineFd() >= 0) {
      fds[2].fd = simulator.lineFd();
      fds[2].events = POLLIN | (simulator.wantsWrite() ? POLLOUT : 0);
    }
    const auto wake = kavro::sim::Earliest(
        simulator.NextWake(), kavro::sim::Earliest(script.NextWake(), input.NextWake()));
    const auto wait = kavro::sim::WaitTimespec(wake, Clock::now());
    if (ppoll(fds, 3, wait ? &*wait : nullptr, nullptr) < 0 && errno != EINTR) {
      std::perror("kavro-sim: ppoll");
      break;
    }
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      char buffer[4096];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        input.Feed({buffer, static_cast<std::size_t>(n)});
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        input.Finish();
      }
    }
    if (fds[2].revents != 0) {
      const auto at = Clock::now();
      if ((fds[2].revents & POLLOUT) != 0) simulator.WriteLine(at);
      const bool readable = (fds[2].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
      if (readable && !simulator.ReadLine(at)) {
        // Never spin on a line that keeps failing: take it down as if unplugged.
        simulator.CloseLine();
      }
    }
  }
  simulator.CloseLine();
  return 0;
}
