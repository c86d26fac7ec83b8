// The network port (Telnet codec and all) under the Kavro session, over a byte stream that
// plays a serial device server from the fuzz input (PeerScript.h): the peer's bytes, where
// they are cut, how long each piece takes, floods, trickles and lost connections. The first
// byte picks RFC 2217 or raw TCP, the speed and the mapping's network-ms. The port is opened,
// called (polls and commands to two addresses) until the script is spent, and closed; it
// aborts when
// - the open takes longer than the open's limit, a call longer than its bound (the call
//   limit of its request, plus the open's limit when the call before it found the connection
//   gone, since the call may connect again), or the close longer than one RESET exchange for
//   each address it may confirm;
// - the heap grows by more than kHeapCap at any read (PeerScript checks it): what a peer
//   sends is kept in bounded amounts, however much of it comes.
#include <sanitizer/allocator_interface.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "CallTiming.h"
#include "PeerScript.h"
#include "Session.h"
#include "net/NetworkPort.h"

namespace {

using kavro::k2k::Clock;
using kavro::k2k::KavroSettings;
using kavro::k2k::Outcome;
using kavro::protocol::Frame;

constexpr std::uint32_t kSpeeds[] = {300,   600,   1200,  2400,  4800,  9600,
                                     14400, 19200, 38400, 57600, 115200};
constexpr std::int64_t kNetworkMs[] = {0, 1, 40, 100, 500, 1000, 2500, 5000};
constexpr std::size_t kHeapCap = 1 << 20;
// A read of bytes that are there may end past the deadline by its own time (PeerScript.h:
// 1.27 ms at most); a call may see two such: the last read, and one answer to the server.
constexpr auto kReadOvershoot = std::chrono::microseconds(2 * 1270);
constexpr int kMaxCalls = 16;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every connection the session makes is to the same scripted peer, which goes on where the
// last connection left off.
class ScriptedPorts final : public kavro::k2k::PortOpener {
 public:
  ScriptedPorts(fuzz::PeerScript& script, fuzz::FakeClock& clock, bool rfc2217,
                std::chrono::microseconds allowance)
      : script_(script), clock_(clock), rfc2217_(rfc2217), allowance_(allowance) {}

  kavro::k2k::OpenOutcome Open(const kavro::k2k::PortDescription& /*port*/,
                               const kavro::k2k::PortOptions& options,
                               Clock::time_point deadline) override {
    auto port = std::make_unique<kavro::k2k::NetworkPort>(
        std::make_unique<fuzz::ScriptedStream>(script_),
        rfc2217_ ? kavro::ports::NetworkScheme::Rfc2217 : kavro::ports::NetworkScheme::Tcp, clock_,
        allowance_);
    const auto started = port->Start(options.speed, deadline);
    if (started != kavro::k2k::OpenResult::Ok) return {nullptr, started};
    return {std::move(port), kavro::k2k::OpenResult::Ok};
  }

 private:
  fuzz::PeerScript& script_;
  fuzz::FakeClock& clock_;
  bool rfc2217_;
  std::chrono::microseconds allowance_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool rfc2217 = (data[0] & 1) != 0;
  const std::uint32_t speed = kSpeeds[((data[0] >> 1) & 0xF) % std::size(kSpeeds)];
  const KavroSettings settings;
  const std::chrono::microseconds allowance = std::chrono::milliseconds(kNetworkMs[data[0] >> 5]);

  const std::size_t heapBefore = __sanitizer_get_current_allocated_bytes();
  fuzz::FakeClock clock(Clock::now());
  fuzz::PeerScript script(std::span(data + 1, size - 1), clock, heapBefore + kHeapCap);
  ScriptedPorts ports(script, clock, rfc2217, allowance);
  kavro::k2k::Session session(ports, clock, settings);

  kavro::k2k::NetworkTarget target;
  target.scheme = rfc2217 ? kavro::ports::NetworkScheme::Rfc2217 : kavro::ports::NetworkScheme::Tcp;
  Clock::time_point start = clock.Now();
  const auto opened = session.Open(target, speed);
  Check(clock.Now() - start <= kavro::k2k::kOpenLimit + kReadOvershoot);

  std::array<std::uint8_t, 33> message{};
  message[32] = 2;
  Outcome last = Outcome::NoEvent;
  for (int call = 0; opened == kavro::k2k::OpenResult::Ok && call < kMaxCalls && !script.spent();
       ++call) {
    const std::uint8_t address = call % 4 == 3 ? 2 : 1;
    const bool poll = call % 2 == 0;
    const std::uint8_t command = poll ? 207 : (call % 4 == 1 ? 8 : 104);
    const std::span<const std::uint8_t> bytes =
        command == 104 ? std::span<const std::uint8_t>(message) : std::span<const std::uint8_t>();
    const Frame request = kavro::protocol::MakeRequest(address, command, bytes, false);
    auto bound = kavro::k2k::CallLimit(request, speed, settings, allowance);
    // A call after one that found the connection gone may first connect again.
    if (last == Outcome::Failure) bound += kavro::k2k::kOpenLimit;

    start = clock.Now();
    std::array<std::uint8_t, 22> record{};
    last =
        poll ? session.TakeEvent(address, command, record) : session.Send(address, command, bytes);
    Check(clock.Now() - start <= bound + kReadOvershoot);
  }

  // Two addresses may hold an unconfirmed event: one RESET exchange each, no connecting again.
  const auto resetExchange =
      kavro::k2k::ExchangeLimit(kavro::protocol::MakeReset(1, 0), speed, settings, allowance);
  start = clock.Now();
  session.Close();
  Check(clock.Now() - start <= 2 * resetExchange + kReadOvershoot);
  return 0;
}
