// The four exported calls: the arguments checked, the call lock taken, then the open port's
// backend (the Kavro session or the OSDP panel), whose outcome ResultCode turns into the
// call's result. No exception leaves a call (CallGuard.h): a data call that meets one
// answers 33, an InicializaCom 0 with nothing open, a FinalizaCom 1 with nothing open.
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
#include "ResultCode.h"
#include "SerialPort.h"
#include "Session.h"
#include "kavro2k.h"

namespace {

using kavro::k2k::Backend;
using kavro::k2k::Outcome;

kavro::k2k::CallLock lock;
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
}

// What InicializaCom does under the call lock, with any open port closed first.
std::int32_t Open(std::int32_t port, std::int32_t speed) {
  if (port < 1 || port > 255 || !kavro::k2k::IsSupportedSpeed(speed)) return K2K_OPEN_FAILED;
  const auto line = kavro::k2k::LineSettingsFromEnvironment();
  if (!line) return K2K_OPEN_FAILED;
  auto kavroSettings = kavro::k2k::KavroSettingsFromEnvironment(line->direction);
  if (!kavroSettings) return K2K_OPEN_FAILED;
  // The name is resolved once: the line opens what it resolved to, the protocol takes the rest.
  kavro::k2k::PortName name = kavro::k2k::ResolvePort(port);
  kavro::k2k::PortProtocol protocol = kavro::k2k::ChooseProtocol(name);
  std::unique_ptr<Backend> chosen;
  if (protocol.osdp) {
    // A key that was asked for but cannot be read never falls back to an open line.
    if (!protocol.valid) return K2K_OPEN_FAILED;
    chosen = std::make_unique<kavro::k2k::OsdpPanel>(
        kavro::k2k::SystemPorts(), kavro::k2k::SystemClock(),
        kavro::k2k::OsdpSettings{std::move(protocol.scbk), line->direction});
  } else {
    chosen = std::make_unique<kavro::k2k::Session>(kavro::k2k::SystemPorts(),
                                                   kavro::k2k::SystemClock(), *kavroSettings);
  }
  if (chosen->Open(name.port, static_cast<std::uint32_t>(speed)) != kavro::k2k::OpenResult::Ok) {
    return K2K_OPEN_FAILED;
  }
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
        return Open(port, speed);
      },
      [] {
        const std::lock_guard guard(lock);
        backend.reset();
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
      });
}

}  // extern "C"
