// The four exported calls: the arguments checked, the call lock taken, then the open port's
// backend (the Kavro session or the OSDP panel), whose outcome ResultCode turns into the
// call's result. No exception leaves a call (CallGuard.h): a data call that meets one
// answers 33, an InicializaCom 0 with nothing open, a FinalizaCom 1 with nothing open.
// When the port is traced (PortTraces.h) the trace is the line's observer, and each
// InicializaCom is noted with what the port resolved to, or why it did not open in words.
// Before any header that brings in <windows.h>, whose `interface` macro the trace's own
// names would meet.
#include "trace/LineTrace.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "Backend.h"
#include "CallGuard.h"
#include "CallLock.h"
#include "KavroSettings.h"
#include "LineSettings.h"
#include "OsdpPanel.h"
#include "PortName.h"
#include "PortProtocol.h"
#include "PortText.h"
#include "PortTraces.h"
#include "ResultCode.h"
#include "SerialPort.h"
#include "Session.h"
#include "kavro2k.h"

namespace {

using kavro::k2k::Backend;
using kavro::k2k::Outcome;

kavro::k2k::CallLock lock;
// The open port's trace, none while it is not traced; it outlives the backend that writes in
// it.
std::unique_ptr<kavro::k2k::trace::LineTrace> portTrace;
// The open port's protocol; none while no port is open.
std::unique_ptr<Backend> backend;

// The checks every data call makes before it touches the block or the line.
bool ArgumentsValid(std::int32_t terminal, const std::uint8_t* block, std::int32_t command,
                    std::int32_t length) {
  return block != nullptr && length >= 0 &&
         length <= static_cast<std::int32_t>(kavro::k2k::kMaxBlock) && command >= 0 &&
         command <= 255 && (terminal & 0xFF) != 0;
}

// A data call on the open port's backend, under the call lock.
template <typename Call>
std::int32_t OnBackend(std::int32_t terminal, Call call) {
  return kavro::k2k::Guarded(K2K_COMMUNICATION_FAILURE, [&] {
    const std::lock_guard guard(lock);
    const Outcome outcome =
        backend ? call(*backend, static_cast<std::uint8_t>(terminal & 0xFF)) : Outcome::NotOpen;
    return kavro::k2k::ResultCode(outcome);
  });
}

// As FinalizaCom: whatever the protocol does before the port is let go, then the port closed.
void CloseBackend() {
  if (backend) backend->Close();
  backend.reset();
  portTrace.reset();
}

// The port's trace, when one is asked for; each trace that cannot be written says so in
// those that can.
std::unique_ptr<kavro::k2k::trace::LineTrace> TraceOf(const kavro::k2k::PortName& name,
                                                      std::int32_t port, std::int32_t speed,
                                                      bool osdp) {
  kavro::k2k::PortTraces traces = kavro::k2k::TracesFor(name);
  if (traces.files.empty()) return nullptr;
  auto trace = std::make_unique<kavro::k2k::trace::LineTrace>(
      std::move(traces.files), "COM" + std::to_string(port),
      kavro::k2k::Described(name) + ", " +
          kavro::k2k::LineText(static_cast<std::uint32_t>(speed), osdp),
      osdp ? kavro::trace::Protocol::Osdp : kavro::trace::Protocol::Kavro);
  for (const std::string& problem : traces.problems) trace->Note(problem);
  if (!name.problem.empty()) trace->Note(name.problem);
  return trace;
}

// Why an open the line refused did not open, with what was looked for when it was missing.
std::string LineReason(const Backend& chosen, kavro::k2k::OpenResult result,
                       const kavro::k2k::PortName& name, std::int32_t port) {
  std::string reason = chosen.openReason();
  if (result == kavro::k2k::OpenResult::Missing &&
      std::holds_alternative<kavro::k2k::SerialDevice>(name.port)) {
    reason += " (looked for " + kavro::k2k::LookedFor(name, port) + ")";
  }
  return reason;
}

// What InicializaCom does under the call lock, with any open port closed first; a traced
// port's trace notes why when it does not open. A COM number or a speed that cannot be is
// refused before anything is resolved or traced.
std::int32_t Open(std::int32_t port, std::int32_t speed) {
  if (port < 1 || port > 255 || !kavro::k2k::IsSupportedSpeed(speed)) return K2K_OPEN_FAILED;
  // The name is resolved once: the line opens what it resolved to, the protocol takes the rest.
  kavro::k2k::PortName name = kavro::k2k::ResolvePort(port);
  kavro::k2k::PortProtocol protocol = kavro::k2k::ChooseProtocol(name);
  portTrace = TraceOf(name, port, speed, protocol.osdp);
  const auto failed = [&](const std::string& why) {
    if (portTrace) {
      portTrace->Note(kavro::k2k::trace::ChangeText(kavro::k2k::LineChange::OpenFailed, why));
    }
    return K2K_OPEN_FAILED;
  };
  const auto line = kavro::k2k::LineSettingsFromEnvironment();
  if (!line) return failed("KAVRO2K_DIRECTION is set to what it cannot be");
  auto kavroSettings = kavro::k2k::KavroSettingsFromEnvironment(line->direction);
  if (!kavroSettings) {
    return failed("KAVRO2K_REPLY_WINDOW_MS or KAVRO2K_QUIET_MS is set to what it cannot be");
  }
  kavro::k2k::LineObserver& observer =
      portTrace ? static_cast<kavro::k2k::LineObserver&>(*portTrace) : kavro::k2k::NoLineObserver();
  std::unique_ptr<Backend> chosen;
  if (protocol.osdp) {
    // A key that was asked for but cannot be read never falls back to an open line.
    if (!protocol.valid) return failed(protocol.problem);
    chosen = std::make_unique<kavro::k2k::OsdpPanel>(
        kavro::k2k::SystemPorts(), kavro::k2k::SystemClock(),
        kavro::k2k::OsdpSettings{std::move(protocol.scbk), line->direction}, observer);
  } else {
    chosen = std::make_unique<kavro::k2k::Session>(
        kavro::k2k::SystemPorts(), kavro::k2k::SystemClock(), *kavroSettings, observer);
  }
  if (const kavro::k2k::OpenResult opened =
          chosen->Open(name.port, static_cast<std::uint32_t>(speed));
      opened != kavro::k2k::OpenResult::Ok) {
    return failed(LineReason(*chosen, opened, name, port));
  }
  if (portTrace)
    portTrace->Note("opened " + kavro::k2k::Described(name) + " at " +
                    kavro::k2k::LineText(static_cast<std::uint32_t>(speed), protocol.osdp));
  backend = std::move(chosen);
  return K2K_OPENED;
}

}  // namespace

extern "C" {

KAVRO2K_API int32_t KAVRO2K_CALL InicializaCom(int32_t port, int32_t speed) {
  return kavro::k2k::Guarded(
      K2K_OPEN_FAILED,
      [&] {
        const std::lock_guard guard(lock);
        // The open port is closed as FinalizaCom closes it, with its own speed and settings,
        // whatever becomes of the new one.
        CloseBackend();
        const std::int32_t opened = Open(port, speed);
        if (opened != K2K_OPENED) portTrace.reset();
        return opened;
      },
      [] {
        const std::lock_guard guard(lock);
        backend.reset();
        portTrace.reset();
      });
}

KAVRO2K_API int32_t KAVRO2K_CALL Envia_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                             int32_t length, int32_t /*reserved*/) {
  if (!ArgumentsValid(terminal, block, command, length)) return K2K_BAD_ARGUMENT;
  const std::span<const std::uint8_t> data(block, static_cast<std::size_t>(length));
  return OnBackend(terminal, [&](Backend& port, std::uint8_t address) {
    return port.Send(address, static_cast<std::uint8_t>(command), data);
  });
}

KAVRO2K_API int32_t KAVRO2K_CALL Recebe_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                              int32_t length, int32_t /*reserved*/) {
  if (!ArgumentsValid(terminal, block, command, length)) return K2K_BAD_ARGUMENT;
  const std::span<std::uint8_t> record(block, static_cast<std::size_t>(length));
  return OnBackend(terminal, [&](Backend& port, std::uint8_t address) {
    return port.TakeEvent(address, static_cast<std::uint8_t>(command), record);
  });
}

KAVRO2K_API int32_t KAVRO2K_CALL FinalizaCom(void) {
  return kavro::k2k::Guarded(
      1,
      [] {
        const std::lock_guard guard(lock);
        CloseBackend();
        return 1;
      },
      [] {
        const std::lock_guard guard(lock);
        backend.reset();
        portTrace.reset();
      });
}

}  // extern "C"
