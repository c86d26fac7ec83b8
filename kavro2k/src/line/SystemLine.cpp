// The platform's serial ports and the system's steady clock, as a session takes them.
#include <chrono>
#include <variant>

#include "SerialPort.h"
#include "net/NetworkOpen.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace kavro::k2k {
namespace {

// Sends each description to the opener for the kind it holds and hands every port the same clock.
class SystemPortOpener final : public PortOpener {
 public:
  explicit SystemPortOpener(LineClock& clock) : clock_(clock) {}

  OpenOutcome Open(const PortDescription& port, const PortOptions& options,
                   Clock::time_point deadline) override {
    struct Opener {
      const PortOptions& options;
      LineClock& clock;
      Clock::time_point deadline;
      OpenOutcome operator()(const SerialDevice& device) const {
        // The serial open gets no deadline; only the network open receives it.
        return OpenSerialPort(device, options, clock);
      }
      OpenOutcome operator()(const NetworkTarget& server) const {
        return OpenNetworkPort(server, options, clock, deadline);
      }
    };
    return std::visit(Opener{options, clock_, deadline}, port);
  }

 private:
  LineClock& clock_;
};

class SteadyClock final : public LineClock {
 public:
  Clock::time_point Now() override { return Clock::now(); }

  // Sleeps in rounds, measuring what is left afresh each time, so a sleep cut short is simply
  // followed by another. A time already past returns at once.
  void SleepUntil(Clock::time_point when) override {
    for (;;) {
      const auto left = when - Clock::now();
      if (left <= Clock::duration::zero()) return;
#if defined(_WIN32)
      // MinGW's win32 thread model has no std::this_thread::sleep_until.
      Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
#else
      // nanosleep wants the nanosecond field below one second: 1.5 s is split into 1 s and
      // 500,000,000 ns.
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      const timespec pause{static_cast<time_t>(ns / 1'000'000'000),
                           static_cast<long>(ns % 1'000'000'000)};
      nanosleep(&pause, nullptr);
#endif
    }
  }
};

}  // namespace

PortOpener& SystemPorts() {
  // Evaluating SystemClock() here finishes the clock before the opener, so at exit the opener is
  // destroyed first and its reference stays valid.
  static SystemPortOpener ports(SystemClock());
  return ports;
}

LineClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace kavro::k2k
