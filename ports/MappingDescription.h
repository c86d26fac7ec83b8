// How a mapping is shown, by the listing and by map: its protocol (never its key) and how
// a network mapping reaches its server.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "common/portnames/PortMappings.h"
#include "ports/Context.h"

namespace kavro::ports {

// The protocol's name, and whether a key is set.
std::string ProtocolText(const PortMapping& mapping);
// ProtocolText, and whether the library takes the key from the mappings file just read.
std::string ProtocolOf(const Context& context, const PortMapping& mapping);
// "(network, TLS, ...; replies allowed N ms more)".
std::string NetworkText(const PortMapping& mapping);

// The notes of a map that replaced `old`: what of it the new mapping did not keep.
void PrintDropped(std::ostream& out, const std::optional<PortMapping>& old, WireProtocol protocol,
                  bool keyed);
// The note of a map whose COM number a runtime link takes first.
void PrintRuntimeLinkFirst(const Context& context, int number);

}  // namespace kavro::ports
