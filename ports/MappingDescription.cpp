#include "ports/MappingDescription.h"

namespace kavro::ports {

std::string ProtocolText(const PortMapping& mapping) {
  if (mapping.protocol == WireProtocol::Kavro) return {};
  return std::string(ProtocolName(mapping.protocol)) +
         (mapping.key ? ", secure channel key set" : "");
}

std::string ProtocolOf(const Context& context, const PortMapping& mapping) {
  if (!context.mappingsReadable || !mapping.key) return ProtocolText(mapping);
  const std::string& path = context.setting.mappingsPath;
  return ProtocolText(mapping) + ", but others may read " + path +
         ": the library takes no key from it, and keeps the port closed (chmod 600 " + path + ")";
}

std::string NetworkText(const PortMapping& mapping) {
  std::string text = mapping.tlsCa.empty()
                         ? "(network, clear text: card numbers cross the network unencrypted"
                         : "(network, TLS, certificate checked against " + mapping.tlsCa;
  return text + "; replies allowed " +
         std::to_string(mapping.networkMs.value_or(kDefaultNetworkMs)) + " ms more)";
}

void PrintDropped(std::ostream& out, const std::optional<PortMapping>& old, WireProtocol protocol,
                  bool keyed) {
  if (old && old->protocol != WireProtocol::Kavro && old->protocol != protocol) {
    out << "note: the protocol " << ProtocolName(old->protocol)
        << " of the old mapping was dropped\n";
  }
  if (old && old->key && !keyed) {
    out << "note: the secure channel key of the old mapping was dropped\n";
  }
}

void PrintRuntimeLinkFirst(const Context& context, int number) {
  if (const std::string link = context.RuntimeLink(number); !link.empty()) {
    context.out << "note: while the runtime link " << link << " exists (a simulator?), "
                << ComName(number) << " opens that\n";
  }
}

}  // namespace kavro::ports
