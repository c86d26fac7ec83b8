// What COMn resolves to, by the library's own rules (kavro2k/src/api), said in words, and
// the port opened as InicializaCom opens it, with how long that took or why it failed.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "PortName.h"
#include "SerialPort.h"
#include "ports/Context.h"
#include "ports/LineAsk.h"

namespace kavro::ports {

struct ResolvedPort {
  int number = 0;
  k2k::PortName name;
  bool osdp = false;    // the protocol InicializaCom would speak on it
  std::string what;     // "/dev/pts/4", "rfc2217://box:2217 (TLS)"
  std::string why;      // "the runtime link /run/user/1000/kavro2k/COM3"
  std::string refused;  // why the library would keep it closed (its key), "" otherwise
};

ResolvedPort ResolveComPort(int number);

// The line's settings from the environment as InicializaCom reads them, with a server's
// allowance; nullopt once it has said why the library would open no port.
std::optional<AskSettings> SettingsFor(Context& context, const ResolvedPort& resolved);

struct OpenedPort {
  std::unique_ptr<k2k::SerialPort> port;  // null when it did not open
  std::chrono::microseconds took{0};
  // Why it did not open, in words: the line's reason, as the library has it.
  std::string reason;
};

// Refuses a device another program holds, naming it; else opens as InicializaCom would.
OpenedPort OpenResolved(const ResolvedPort& resolved, std::uint32_t speed,
                        const AskSettings& settings);

// "3.2 ms".
std::string Milliseconds(std::chrono::microseconds time);

}  // namespace kavro::ports
