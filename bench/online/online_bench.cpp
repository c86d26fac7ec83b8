// Online reading in the real console window over the real library and kavro-sim --pace at
// 9600 bit/s. Three figures:
//
//  1. an event's road: from the start of the poll call whose reply carries the event to the
//     return of the automatic reply's last command (107 acknowledged), beside the wire time
//     of the frames involved: every request and reply byte of the five exchanges at 10 bits
//     a byte, nothing else (not the line's quiet time before each request, nor any
//     turnaround of the terminal, which the simulator does not have). Measured from the
//     poll, not from the moment the event is at the terminal: the wait for the next poll is
//     the console's tick, not the line's, and is shown apart (from the card line fed to the
//     simulator). Each exchange's time beyond its frames' wire time is shown too;
//  2. the console's CPU while reading with no events, as a share of one core (this process
//     only; the simulator is another process and is shown apart);
//  3. the interval between consecutive polls against a terminal that never answers, that
//     is one tick (the poll's timeout; no event path) plus the timer's 100 ms.
//
//   bench_online [--events N] [--idle SECONDS] [--silent-polls N] [--pace-requests] [--table]
//
// A pseudo-terminal takes the console's requests at once, so with --pace only the replies
// take their wire time; --pace-requests makes the simulator hold each request for its own
// wire time too, as a real line would (the event figure only).
// --table adds one tab-separated line per figure: "table", figure, ours, baseline, ratio.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CallTiming.h"
#include "TimedLibrary.h"
#include "common/protocol/Commands.h"
#include "common/protocol/EventRecord.h"
#include "common/protocol/Frame.h"
#include "common/protocol/Timing.h"
#include "console/link/Global.h"
#include "console/window/MessageBoxes.h"
#include "console/window/frmMain.h"
#include "library_sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavro::protocol::kEventRecordSize;
using kavro::protocol::kMinFrame;

constexpr int kPort = 3;
constexpr std::uint32_t kSpeed = 9600;
constexpr double kTimerMs = 100.0;

struct Options {
  int events = 30;
  int idleSeconds = 60;
  int silentPolls = 30;
  bool paceRequests = false;
  bool table = false;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}
double WireMs(std::size_t bytes) {
  return Ms(kavro::protocol::WireTime(bytes, kSpeed));
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Lets the console's event loop run for `ms` milliseconds without spinning.
void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

template <class Done>
bool RunUntil(Done done, int limitMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limitMs) return false;
    RunFor(2);
  }
  return true;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU seconds used so far by this process's child (the simulator), or -1 when unknown.
double ChildCpuSeconds() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  long pid = 0;
  if (!(children >> pid)) return -1;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 13 && fields >> field; ++i) {
  }
  if (!(fields >> utime >> stime)) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The console with its library record, over one simulator.
struct Console {
  explicit Console(const std::vector<std::string>& simArgs)
      : sim(kPort, simArgs), library(Kavro2kLibrary()) {
    if (!sim.started()) return;
    window = std::make_unique<TfrmPrinc>(library);
    window->show();
    Global::Porta_Serial = kPort;
    Global::Velocidade = static_cast<std::int32_t>(kSpeed);
    window->cmdInicializaClick();
  }
  ~Console() {
    if (window) window->close();
    window.reset();
    sim.Stop();
  }
  bool ready() const { return window && Global::Serial_Iniciada; }

  SimProcess sim;
  TimedLibrary library;
  std::unique_ptr<TfrmPrinc> window;
};

// The exchanges of an event's road: the poll that carries it, then the automatic reply.
struct Exchange {
  const char* name;
  std::size_t requestBytes, replyBytes;
};
constexpr Exchange kRoad[] = {
    {"poll", kMinFrame, kMinFrame + kEventRecordSize},
    {"8", kMinFrame, kMinFrame},
    {"1", kMinFrame, kMinFrame},
    {"104", kMinFrame + 33, kMinFrame},
    {"107", kMinFrame + 5, kMinFrame},
};
constexpr std::size_t kRoadLength = std::size(kRoad);

struct EventFigures {
  std::vector<double> fromPoll, fromFeed;
  // Per event: each call's time beyond its frames' wire time, and the console's own time
  // between the calls (all of it inside the quiet time the line asks before a request).
  std::array<std::vector<double>, kRoadLength> beyondWire;
  std::vector<double> between;
  int failed = 0;
};

// Feeds `count` cards (after one that warms up) and times each one's automatic reply.
EventFigures MeasureEvents(Console& console, int count) {
  EventFigures figures;
  const auto& calls = console.library.calls();
  for (int i = -1; i < count; ++i) {
    const std::size_t mark = calls.size();
    const auto fed = Clock::now();
    console.sim.Send("card 1 reader1 " + std::to_string(10000000 + i + 1));
    auto replied = [&] {
      for (std::size_t k = mark; k < calls.size(); ++k) {
        if (calls[k].kind == LibraryCall::Kind::Send && calls[k].command == 107) return true;
      }
      return false;
    };
    if (!RunUntil(replied, 10000)) {
      ++figures.failed;
      continue;
    }
    // The poll that carried the event, then the four commands of the reply.
    std::size_t k = mark;
    while (k < calls.size() && !(calls[k].kind == LibraryCall::Kind::Poll && calls[k].result == 40))
      ++k;
    bool good = k + 4 < calls.size();
    const int expected[] = {8, 1, 104, 107};
    for (int c = 0; good && c < 4; ++c) {
      const LibraryCall& send = calls[k + 1 + static_cast<std::size_t>(c)];
      good =
          send.kind == LibraryCall::Kind::Send && send.command == expected[c] && send.result == 31;
    }
    if (!good) {
      ++figures.failed;
    } else if (i >= 0) {
      figures.fromPoll.push_back(Ms(calls[k + 4].end - calls[k].start));
      figures.fromFeed.push_back(Ms(calls[k + 4].end - fed));
      double between = 0;
      for (std::size_t c = 0; c < kRoadLength; ++c) {
        const LibraryCall& call = calls[k + c];
        figures.beyondWire[c].push_back(Ms(call.end - call.start) -
                                        WireMs(kRoad[c].requestBytes + kRoad[c].replyBytes));
        if (c > 0) between += Ms(call.start - calls[k + c - 1].end);
      }
      figures.between.push_back(between);
    }
    RunFor((i * 37 + 50) % 100);  // the next card comes at another point of the poll cycle
  }
  return figures;
}

struct IdleFigures {
  double seconds = 0, consoleShare = 0, simShare = -1;
  std::size_t polls = 0, noEvent = 0;
};

IdleFigures MeasureIdle(Console& console, int seconds) {
  IdleFigures figures;
  RunFor(2500);  // the reply's relay and message times run out in the simulator
  const std::size_t mark = console.library.calls().size();
  const double cpu = CpuSeconds(), simCpu = ChildCpuSeconds();
  const auto start = Clock::now();
  RunFor(seconds * 1000);
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.consoleShare = (CpuSeconds() - cpu) / figures.seconds;
  const double simAfter = ChildCpuSeconds();
  if (simCpu >= 0 && simAfter >= 0) figures.simShare = (simAfter - simCpu) / figures.seconds;
  const auto& calls = console.library.calls();
  for (std::size_t k = mark; k < calls.size(); ++k) {
    if (calls[k].kind != LibraryCall::Kind::Poll) continue;
    ++figures.polls;
    figures.noEvent += calls[k].result == 41;
  }
  return figures;
}

struct SilentFigures {
  std::vector<double> intervals, calls;
  std::vector<int> results;
};

SilentFigures MeasureSilent(Console& console, int polls) {
  SilentFigures figures;
  const auto& calls = console.library.calls();
  console.window->cmdTimerClick();
  auto count = [&] {
    return std::count_if(calls.begin(), calls.end(),
                         [](const LibraryCall& c) { return c.kind == LibraryCall::Kind::Poll; });
  };
  RunUntil([&] { return count() >= polls + 2; }, (polls + 2) * 2000);
  console.window->cmdTimerClick();
  const LibraryCall* previous = nullptr;
  for (const LibraryCall& call : calls) {
    if (call.kind != LibraryCall::Kind::Poll) continue;
    if (previous != nullptr) figures.intervals.push_back(Ms(call.start - previous->start));
    figures.calls.push_back(Ms(call.end - call.start));
    figures.results.push_back(call.result);
    previous = &call;
  }
  return figures;
}

void TableLine(bool on, const char* figure, const std::string& ours, const std::string& baseline,
               double ratio) {
  if (!on) return;
  char ratioText[32] = "-";
  if (ratio > 0) std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
  std::printf("table\t%s\t%s\t%s\t%s\n", figure, ours.c_str(), baseline.c_str(), ratioText);
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: bench_online [--events N] [--idle SECONDS] [--silent-polls N] [--pace-requests] "
      "[--table]\n");
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto number = [&](int& into) {
      if (i + 1 >= argc) return false;
      into = std::atoi(argv[++i]);
      return into > 0;
    };
    if (arg == "--table") {
      options.table = true;
    } else if (arg == "--pace-requests") {
      options.paceRequests = true;
    } else if (!((arg == "--events" && number(options.events)) ||
                 (arg == "--idle" && number(options.idleSeconds)) ||
                 (arg == "--silent-polls" && number(options.silentPolls)))) {
      return Usage();
    }
  }
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ejemplo de Aplicación Online"));
  // A box would wait for an operator; say what it said and carry on.
  SetMessageBoxHook([](const MessageBoxRequest& box) {
    std::fprintf(stderr, "bench_online: message box: %s\n", box.text.toUtf8().constData());
  });
  // The console reads and writes sistema.ini in its working directory.
  QTemporaryDir folder;
  if (!folder.isValid() || chdir(folder.path().toLocal8Bit().constData()) != 0) {
    std::fprintf(stderr, "bench_online: no temporary working directory\n");
    return 1;
  }

  std::size_t requestBytes = 0, replyBytes = 0;
  for (const Exchange& exchange : kRoad) {
    requestBytes += exchange.requestBytes;
    replyBytes += exchange.replyBytes;
  }
  const double wire = WireMs(requestBytes + replyBytes);
  const double replyWire = WireMs(replyBytes);
  // The library's bounds with its default settings: a poll whose terminal is not in step (the
  // RESET exchange and the poll's), and a tick against a silent terminal (its RESET exchange,
  // left unanswered: quiet time, the RESET out, 50 ms for the driver, then the reply window
  // with the adapters' latency and the RESET ACK's wire time).
  const auto pollFrame = kavro::protocol::MakeRequest(1, kavro::protocol::kPollCommand, {}, false);
  const double pollBound = Ms(kavro::k2k::CallLimit(pollFrame, kSpeed, {}));
  const double silentBound =
      Ms(kavro::k2k::ExchangeLimit(kavro::protocol::MakeReset(1, 0), kSpeed, {}));
  const double window = Ms(kavro::protocol::kDefaultReplyWindow);

  bool ok = true;
  EventFigures events;
  IdleFigures idle;
  {
    Console console({options.paceRequests ? "--pace-requests" : "--pace", "--terminals", "1"});
    if (!console.ready()) {
      std::fprintf(stderr, "bench_online: could not start the simulator or open COM%d\n", kPort);
      return 1;
    }
    console.window->cmdTimerClick();
    RunFor(300);
    events = MeasureEvents(console, options.events);
    idle = MeasureIdle(console, options.idleSeconds);
  }
  SilentFigures silent;
  {
    Console console({"--pace", "--terminals", "1", "--silent", "1"});
    if (!console.ready()) {
      std::fprintf(stderr, "bench_online: could not start the silent simulator\n");
      return 1;
    }
    silent = MeasureSilent(console, options.silentPolls);
  }

  std::printf("online reading, console + kavro2k + kavro-sim %s at %u bit/s\n",
              options.paceRequests ? "--pace-requests" : "--pace", kSpeed);
  std::printf("event to end of automatic reply, %zu events (%d failed):\n", events.fromPoll.size(),
              events.failed);
  ok = ok && events.failed == 0 && !events.fromPoll.empty();
  const double fromPoll = Median(events.fromPoll), fromFeed = Median(events.fromFeed);
  std::printf(
      "  from the poll that carries it : median %8.1f ms (min %.1f, max %.1f)\n", fromPoll,
      events.fromPoll.empty() ? 0
                              : *std::min_element(events.fromPoll.begin(), events.fromPoll.end()),
      events.fromPoll.empty() ? 0
                              : *std::max_element(events.fromPoll.begin(), events.fromPoll.end()));
  std::printf("  from the card line fed        : median %8.1f ms (adds the wait for the poll)\n",
              fromFeed);
  std::printf("  wire time, %zu + %zu bytes     : %8.1f ms (replies alone %.1f ms)\n", requestBytes,
              replyBytes, wire, replyWire);
  std::printf("  ratio from poll / wire time   : %8.2f (/ replies' wire time %.2f)\n",
              fromPoll / wire, fromPoll / replyWire);
  std::printf("  beyond wire time, median      :");
  for (std::size_t c = 0; c < kRoadLength; ++c)
    std::printf(" %s %.2f", kRoad[c].name, Median(events.beyondWire[c]));
  std::printf(" ms\n  console between the calls     : %8.2f ms (median; inside the quiet time)\n",
              Median(events.between));
  std::printf(
      "  the line's quiet time         : %8.2f ms (one character before each of the %zu"
      " commands)\n",
      Ms(kavro::k2k::QuietTime(kSpeed, {})) * static_cast<double>(kRoadLength - 1),
      kRoadLength - 1);
  std::printf("idle reading for %.1f s: %zu polls (%zu answered 41), %.1f polls/s\n", idle.seconds,
              idle.polls, idle.noEvent, static_cast<double>(idle.polls) / idle.seconds);
  std::printf("  console CPU                   : %8.2f %% of one core\n", idle.consoleShare * 100);
  if (idle.simShare >= 0)
    std::printf("  simulator CPU (apart)         : %8.2f %% of one core\n", idle.simShare * 100);
  const double worst = silent.intervals.empty()
                           ? 0
                           : *std::max_element(silent.intervals.begin(), silent.intervals.end());
  const double median = Median(silent.intervals);
  const double worstCall =
      silent.calls.empty() ? 0 : *std::max_element(silent.calls.begin(), silent.calls.end());
  int answered = 0;
  for (int r : silent.results) answered += r != 21 && r != 33;
  ok = ok && !silent.intervals.empty() && answered == 0;
  std::printf("silent terminal, %zu poll intervals (%d polls answered):\n", silent.intervals.size(),
              answered);
  const auto worstAt = std::max_element(silent.intervals.begin(), silent.intervals.end());
  std::printf("  poll to poll                  : worst %.1f ms (interval %td), median %.1f ms\n",
              worst, worstAt - silent.intervals.begin() + 1, median);
  std::printf("  one tick (interval - %.0f ms)   : worst %.1f ms, median %.1f ms\n", kTimerMs,
              worst - kTimerMs, median - kTimerMs);
  std::printf(
      "  longest poll call             : %.1f ms (library bound %.1f ms silent, %.1f ms"
      " for any poll)\n",
      worstCall, silentBound, pollBound);

  // With --pace the requests cross the pseudo-terminal at once: a ratio to the wire time of
  // requests and replies would flatter the line, so only the replies' ratio is given.
  TableLine(options.table, "event to end of reply (ms, median)", Format("%.1f", fromPoll),
            Format("%.1f wire", wire), options.paceRequests ? fromPoll / wire : 0);
  if (!options.paceRequests) {
    TableLine(options.table, "  the same beside the replies' wire", Format("%.1f", fromPoll),
              Format("%.1f replies", replyWire), fromPoll / replyWire);
  }
  TableLine(options.table, "idle CPU while reading (% of a core)",
            Format("%.2f", idle.consoleShare * 100),
            idle.simShare >= 0 ? Format("sim %.2f", idle.simShare * 100) : "-", 0);
  TableLine(options.table, "worst tick, silent terminal (ms)", Format("%.1f", worst - kTimerMs),
            Format("%.0f window, ", window) + Format("%.1f bound", silentBound),
            (worst - kTimerMs) / silentBound);
  TableLine(options.table, "median tick, silent terminal (ms)", Format("%.1f", median - kTimerMs),
            Format("%.0f window, ", window) + Format("%.1f bound", silentBound),
            (median - kTimerMs) / silentBound);
  return ok ? 0 : 1;
}
