// The four exported operations: argument checks first, then one session.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "CallLock.h"
#include "CallResult.h"
#include "LineSettings.h"
#include "OsdpPanel.h"
#include "PortName.h"
#include "PortProtocol.h"
#include "SerialPort.h"
#include "Session.h"
#include "common/protocol/Frame.h"
#include "common/secret/Wipe.h"
#include "kavro2k.h"

namespace {

using kavro::k2k::CallOutcome;
using kavro::k2k::Expect;

kavro::k2k::CallLock lock;
kavro::k2k::Session session(kavro::k2k::SystemPorts(), kavro::k2k::SystemClock());
// Set while the open port speaks OSDP; the Kavro session is then closed.
std::unique_ptr<kavro::k2k::OsdpPanel> osdpPanel;

// OSDP addresses run 1..126 (127 is the broadcast address).
bool OsdpAddressValid(std::int32_t terminal) {
  const std::int32_t address = terminal & 0xFF;
  return address >= 1 && address <= 126;
}

// A data call on an OSDP port, under the call lock; nullopt on a Kavro port.
template <typename Call>
std::optional<std::int32_t> OnOsdp(std::int32_t terminal, Call call) {
  const std::lock_guard guard(lock);
  if (!osdpPanel) return std::nullopt;
  if (!OsdpAddressValid(terminal)) return K2K_BAD_ARGUMENT;
  return call(*osdpPanel, static_cast<std::uint8_t>(terminal & 0xFF));
}

// The checks every data call makes before it touches the block or the line.
bool ArgumentsValid(std::int32_t terminal, const std::uint8_t* block, std::int32_t command,
                    std::int32_t length) {
  return block != nullptr && length >= 0 &&
         length <= static_cast<std::int32_t>(kavro::protocol::kMaxData) && command >= 0 &&
         command <= 255 && (terminal & 0xFF) != 0;
}

// One exchange with `terminal`, under the call lock.
CallOutcome Exchange(std::int32_t terminal, std::int32_t command,
                     std::span<const std::uint8_t> data, Expect expect,
                     kavro::protocol::Frame& reply) {
  const std::lock_guard guard(lock);
  return session.Call(static_cast<std::uint8_t>(terminal & 0xFF),
                      static_cast<std::uint8_t>(command), data, expect, reply);
}

}  // namespace

extern "C" {

KAVRO2K_API int32_t KAVRO2K_CALL InicializaCom(int32_t port, int32_t speed) {
  const std::lock_guard guard(lock);
  // The open port is closed as FinalizaCom closes it, with its own speed and settings,
  // whatever becomes of the new one.
  session.Close();
  osdpPanel.reset();
  if (port < 1 || port > 255 || !kavro::k2k::IsSupportedSpeed(speed)) return K2K_OPEN_FAILED;
  const auto settings = kavro::k2k::LineSettingsFromEnvironment();
  if (!settings) return K2K_OPEN_FAILED;
  // The name is resolved once: the line opens what it resolved to, the protocol takes the rest.
  kavro::k2k::PortName name = kavro::k2k::ResolvePort(port);
  kavro::k2k::PortProtocol protocol = kavro::k2k::ChooseProtocol(name);
  if (protocol.osdp) {
    // A key that was asked for but cannot be read never falls back to an open line.
    if (!protocol.valid) return K2K_OPEN_FAILED;
    auto panel = std::make_unique<kavro::k2k::OsdpPanel>(
        kavro::k2k::SystemPorts(), kavro::k2k::SystemClock(),
        kavro::k2k::OsdpSettings{protocol.scbk, settings->direction});
    if (protocol.scbk) kavro::secret::Wipe(*protocol.scbk);  // the panel keeps its own copy
    if (panel->Open(name.port, static_cast<std::uint32_t>(speed)) != kavro::k2k::OpenResult::Ok) {
      return K2K_OPEN_FAILED;
    }
    osdpPanel = std::move(panel);
    return K2K_OPENED;
  }
  return session.Open(name.port, static_cast<std::uint32_t>(speed), *settings) ==
                 kavro::k2k::OpenResult::Ok
             ? K2K_OPENED
             : K2K_OPEN_FAILED;
}

KAVRO2K_API int32_t KAVRO2K_CALL Envia_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                             int32_t length, int32_t /*reserved*/) {
  if (!ArgumentsValid(terminal, block, command, length)) return K2K_BAD_ARGUMENT;
  const std::span<const std::uint8_t> data(block, static_cast<std::size_t>(length));
  if (const auto result = OnOsdp(terminal, [&](kavro::k2k::OsdpPanel& panel, std::uint8_t address) {
        return panel.Send(address, static_cast<std::uint8_t>(command), data);
      })) {
    return *result;
  }
  kavro::protocol::Frame reply;
  const CallOutcome outcome = Exchange(
      terminal, command, std::span<const std::uint8_t>(block, static_cast<std::size_t>(length)),
      Expect::Command, reply);
  return kavro::k2k::CommandResult(outcome, reply);
}

KAVRO2K_API int32_t KAVRO2K_CALL Recebe_Dados(int32_t terminal, uint8_t* block, int32_t command,
                                              int32_t length, int32_t /*reserved*/) {
  if (!ArgumentsValid(terminal, block, command, length)) return K2K_BAD_ARGUMENT;
  if (const auto result = OnOsdp(terminal, [&](kavro::k2k::OsdpPanel& panel, std::uint8_t address) {
        return panel.Receive(address,
                             std::span<std::uint8_t>(block, static_cast<std::size_t>(length)));
      })) {
    return *result;
  }
  kavro::protocol::Frame reply;
  const CallOutcome outcome = Exchange(terminal, command, {}, Expect::Poll, reply);
  return kavro::k2k::PollResult(outcome, reply,
                                std::span<std::uint8_t>(block, static_cast<std::size_t>(length)));
}

KAVRO2K_API int32_t KAVRO2K_CALL FinalizaCom(void) {
  const std::lock_guard guard(lock);
  session.Close();
  osdpPanel.reset();
  return 1;
}

}  // extern "C"
