// kavro2k-ports scan COMn: every address asked, at one speed or at each the library
// supports, the harmless way check asks, and a table of what answered. Ctrl+C ends it after
// the ask under way, with the port closed and what was found printed.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

#include "ports/Commands.h"
#include "ports/LineAsk.h"
#include "ports/LineOptions.h"
#include "ports/PortOpen.h"

namespace kavro::ports {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterrupt(int) {
  interrupted = true;
}

// Every speed the library supports, slowest first.
std::vector<std::uint32_t> LibrarySpeeds() {
  std::vector<std::uint32_t> speeds;
  for (std::uint32_t speed = 300; speed <= 115200; ++speed) {
    if (k2k::IsSupportedSpeed(speed)) speeds.push_back(speed);
  }
  return speeds;
}

struct Found {
  int address;
  std::uint32_t speed;
  AskAnswer answer;
};

// SIGINT sets a flag for the time of the scan; the handler before it comes back after.
class InterruptFlag {
 public:
  InterruptFlag() : previous_(std::signal(SIGINT, OnInterrupt)) { interrupted = false; }
  ~InterruptFlag() { std::signal(SIGINT, previous_); }
  InterruptFlag(const InterruptFlag&) = delete;
  InterruptFlag& operator=(const InterruptFlag&) = delete;

 private:
  void (*previous_)(int);
};

}  // namespace

int Scan(Context& context, Arguments args) {
  const std::optional<LineOptions> options = ParseLineOptions(context, args, true);
  if (!options) return kExitUsage;
  const ResolvedPort resolved = ResolveComPort(options->number);
  std::optional<AskSettings> settings = SettingsFor(context, resolved);
  if (!settings) return kExitCheckNotOpened;
  const bool osdp = options->osdp || resolved.osdp;
  const int first = osdp ? 0 : 1;
  const int last = osdp ? 126 : 34;
  const std::vector<std::uint32_t> speeds =
      options->allSpeeds ? LibrarySpeeds() : std::vector<std::uint32_t>{options->speed};

  std::chrono::microseconds most{0};
  for (std::uint32_t speed : speeds) {
    most += (last - first + 1) * AskLimit(osdp, speed, *settings) + k2k::kOpenLimit;
  }
  std::ostream& out = context.out;
  out << "Scanning " << ComName(options->number) << " (" << resolved.what << ", " << resolved.why
      << ") for " << (osdp ? "OSDP readers" : "Kavro terminals") << " " << first << " to " << last
      << " at " << speeds.size() << " speed" << (speeds.size() == 1 ? "" : "s") << ": at most "
      << std::chrono::duration_cast<std::chrono::seconds>(most).count() + 1 << " s.\n"
      << std::flush;

  const bool progress = isatty(STDERR_FILENO) == 1;
  const InterruptFlag flag;
  std::vector<Found> found;
  bool opened = false;
  for (std::uint32_t speed : speeds) {
    if (interrupted) break;
    const OpenedPort port = OpenResolved(resolved, speed, *settings);
    if (!port.port) {
      context.err << kName << ComName(options->number) << " did not open at " << speed
                  << " bit/s: " << port.reason << "\n";
      if (port.reason.starts_with("held by another program")) return kExitCheckNotOpened;
      continue;
    }
    opened = true;
    for (int address = first; address <= last && !interrupted; ++address) {
      if (progress) {
        std::fprintf(stderr, "\rscan: %u bit/s, address %d of %d ", speed, address, last);
      }
      AskAnswer answer =
          Ask(*port.port, osdp, static_cast<std::uint8_t>(address), speed, *settings);
      if (answer.answered) found.push_back({address, speed, std::move(answer)});
    }
    // The port closes here, before the next speed opens it again.
  }
  if (progress) std::fprintf(stderr, "\r%60s\r", "");
  if (interrupted) out << "Stopped by Ctrl+C; what answered until then:\n";
  if (!opened) return kExitCheckNotOpened;
  if (found.empty()) {
    out << "Nothing answered.\n";
    return kExitCheckNoAnswer;
  }
  out << "address  speed   protocol  round trip  identity\n";
  for (const Found& each : found) {
    char row[64];
    std::snprintf(row, sizeof row, "%-8d %-7u %-9s %-11s ", each.address, each.speed,
                  osdp ? "OSDP" : "Kavro", Milliseconds(each.answer.roundTrip).c_str());
    out << row << each.answer.identity << "\n";
  }
  return kExitOk;
}

}  // namespace kavro::ports
