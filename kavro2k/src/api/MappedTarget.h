// The serial device server a lasting mapping names, as the line opens it.
#ifndef KAVRO2K_MAPPED_TARGET_H
#define KAVRO2K_MAPPED_TARGET_H

#include <optional>
#include <string>

#include "common/portnames/PortMappings.h"
#include "net/NetworkTarget.h"

namespace kavro::k2k {

// Empty when the mapping names a device. `folder` holds the mappings file (its CA files
// lie beside it), with its separator at the end.
std::optional<NetworkTarget> MappedTarget(const ports::PortMapping& mapping,
                                          const std::string& folder);

}  // namespace kavro::k2k

#endif  // KAVRO2K_MAPPED_TARGET_H
