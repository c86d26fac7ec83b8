/*
 * Puts a resolved port into words from two things: which alternative its variant holds, and, for a
 * serial device, the rule that named it. Network targets share one spelling, whether the port is
 * described or reported as missing.
 */
#include "PortText.h"

#include <variant>

namespace kavro::k2k {
namespace {

std::string Endpoint(const NetworkTarget& target) {
  const bool ipv6 = target.host.find(':') != std::string::npos;
  return std::string(target.scheme == ports::NetworkScheme::Rfc2217 ? "rfc2217://" : "tcp://") +
         (ipv6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port) +
         (target.caFile.empty() ? "" : " (TLS, CA " + target.caFile + ")");
}

}  // namespace

std::string Described(const PortName& name) {
  if (const auto* target = std::get_if<NetworkTarget>(&name.port)) {
    return Endpoint(*target) + " (the lasting mapping)";
  }
  const auto& device = std::get<SerialDevice>(name.port);
  switch (name.source) {
    case PortName::Source::RuntimeLink:
      return device.path + " (the runtime link)";
    case PortName::Source::LastingMapping:
      return device.path + " (the lasting mapping)";
    case PortName::Source::Fallback:
      break;
  }
  return device.path + " (no link and no mapping: the built-in port)";
}

std::string LookedFor(const PortName& name, int number) {
  const std::string com = "COM" + std::to_string(number);
  const auto* device = std::get_if<SerialDevice>(&name.port);
  // A network target has no list of places to search, so its endpoint alone is the answer.
  if (device == nullptr) return Endpoint(std::get<NetworkTarget>(name.port));
  switch (name.source) {
    case PortName::Source::RuntimeLink:
      return "the link " + device->path + " (a simulator's line that has ended?)";
    case PortName::Source::LastingMapping:
      return "the device " + device->path + " of " + com + "'s lasting mapping (unplugged?)";
    case PortName::Source::Fallback:
      break;
  }
#ifdef _WIN32
  return device->path;
#else
  // Names the places in the order ResolvePort tries them; for COM3 the last is /dev/ttyS2.
  return "a link " + com + " in the port folder, a lasting mapping of " + com + ", then " +
         device->path;
#endif
}

std::string LineText(std::uint32_t speed, bool osdp) {
  return std::to_string(speed) + " bit/s 8N1, " + (osdp ? "OSDP" : "Kavro");
}

}  // namespace kavro::k2k
