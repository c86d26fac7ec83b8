// The wire protocol a COM port speaks, as a mapping names it: the Kavro terminals' own (the
// default, named by nothing) or OSDP for standard readers.
#pragma once

#include <optional>
#include <string_view>

namespace kavro::ports {

enum class WireProtocol { Kavro, Osdp };

// "kavro", "osdp".
constexpr std::string_view ProtocolName(WireProtocol protocol) {
  return protocol == WireProtocol::Osdp ? "osdp" : "kavro";
}

// The protocol `name` names; nullopt for a name the library does not speak.
constexpr std::optional<WireProtocol> ParseProtocolName(std::string_view name) {
  if (name == "osdp") return WireProtocol::Osdp;
  if (name == "kavro") return WireProtocol::Kavro;
  return std::nullopt;
}

}  // namespace kavro::ports
