#include "ports/PortOpen.h"

#include <cstdio>
#include <variant>

#include "KavroSettings.h"
#include "LineSettings.h"
#include "PortProtocol.h"
#include "PortText.h"
#include "common/portnames/PortHolder.h"

namespace kavro::ports {
namespace {

std::string Describe(const k2k::NetworkTarget& target) {
  const bool ipv6 = target.host.find(':') != std::string::npos;
  return std::string(target.scheme == NetworkScheme::Rfc2217 ? "rfc2217://" : "tcp://") +
         (ipv6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port) +
         (target.caFile.empty() ? " (clear text)" : " (TLS, CA " + target.caFile + ")");
}

}  // namespace

std::string Milliseconds(std::chrono::microseconds time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
  return text;
}

ResolvedPort ResolveComPort(int number) {
  ResolvedPort resolved{number, k2k::ResolvePort(number), false, {}, {}, {}};
  const k2k::PortName& name = resolved.name;
  const k2k::PortProtocol protocol = k2k::ChooseProtocol(name);
  resolved.osdp = protocol.osdp;
  resolved.refused = protocol.problem;
  if (const auto* target = std::get_if<k2k::NetworkTarget>(&name.port)) {
    resolved.what = Describe(*target);
    resolved.why =
        "the lasting mapping of COM" + std::to_string(number) + " (a serial device server)";
    return resolved;
  }
  const auto& device = std::get<k2k::SerialDevice>(name.port);
  resolved.what = device.path;
  switch (name.source) {
    case k2k::PortName::Source::RuntimeLink:
      resolved.why = "the runtime link in the port folder";
      break;
    case k2k::PortName::Source::LastingMapping:
      resolved.why = "the lasting mapping of COM" + std::to_string(number);
      break;
    case k2k::PortName::Source::Fallback:
      resolved.why = "no runtime link and no lasting mapping: the built-in port";
      break;
  }
  return resolved;
}

std::optional<AskSettings> SettingsFor(Context& context, const ResolvedPort& resolved) {
  const std::optional<k2k::LineSettings> line = k2k::LineSettingsFromEnvironment();
  const std::optional<k2k::KavroSettings> kavro =
      line ? k2k::KavroSettingsFromEnvironment(line->direction) : std::nullopt;
  if (!kavro) {
    context.err << kName
                << "KAVRO2K_REPLY_WINDOW_MS, KAVRO2K_QUIET_MS or KAVRO2K_DIRECTION is "
                   "set to what it cannot be: the library opens no port so.\n";
    return std::nullopt;
  }
  AskSettings settings{kavro->direction, kavro->replyWindow, kavro->quietTime, {}};
  if (const auto* network = std::get_if<k2k::NetworkTarget>(&resolved.name.port)) {
    settings.networkAllowance = network->allowance;
  }
  return settings;
}

OpenedPort OpenResolved(const ResolvedPort& resolved, std::uint32_t speed,
                        const AskSettings& settings) {
  OpenedPort opened;
  // The library keeps the port closed too.
  if (!resolved.refused.empty()) {
    opened.reason = resolved.refused;
    return opened;
  }
  if (const auto* device = std::get_if<k2k::SerialDevice>(&resolved.name.port)) {
    if (const std::optional<PortHolder> holder = FindPortHolder(device->path)) {
      opened.reason = "held by another program: " + Describe(*holder);
      return opened;
    }
  }
  k2k::LineClock& clock = k2k::SystemClock();
  const auto started = clock.Now();
  k2k::OpenOutcome outcome = k2k::SystemPorts().Open(
      resolved.name.port, k2k::PortOptions{speed, settings.direction}, started + k2k::kOpenLimit);
  opened.took = std::chrono::duration_cast<std::chrono::microseconds>(clock.Now() - started);
  if (outcome.result == k2k::OpenResult::Ok) {
    opened.port = std::move(outcome.port);
    return opened;
  }
  // The line's own words, with where a missing device was looked for, as the library says it.
  opened.reason = std::move(outcome.reason);
  if (outcome.result == k2k::OpenResult::Missing &&
      std::holds_alternative<k2k::SerialDevice>(resolved.name.port)) {
    opened.reason += " (looked for " + k2k::LookedFor(resolved.name, resolved.number) + ")";
  }
  if (!resolved.name.problem.empty()) opened.reason += "; " + resolved.name.problem;
  return opened;
}

}  // namespace kavro::ports
