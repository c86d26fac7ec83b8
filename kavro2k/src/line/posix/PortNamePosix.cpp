#include <sys/stat.h>

#include <string>
#include <utility>

#include "PortName.h"
#include "common/portnames/PathTrust.h"
#include "common/portnames/PortFolder.h"
#include "common/portnames/PortMappings.h"
#include "net/MappedTarget.h"

namespace kavro::k2k {

PortName ResolvePort(int number) {
  if (const std::string folder = ports::TrustedRuntimePortFolder(); !folder.empty()) {
    const std::string link = folder + "/COM" + std::to_string(number);
    struct stat info {};
    // A dangling link still names the port: its device is gone, not replaced by ttyS.
    if (lstat(link.c_str(), &info) == 0) return {link, {}, {}, true, std::nullopt};
  }
  // Likewise a mapping to a device that is unplugged.
  if (auto mapping = ports::LastingMapping(number)) {
    const std::string path = ports::MappingsPath();
    auto network = MappedTarget(*mapping, path.substr(0, path.rfind('/') + 1));
    // Whoever may change the CA may stand in for the server.
    if (network && !network->caFile.empty()) {
      network->caTrusted = ports::TrustProblem(network->caFile, ports::PathKind::File).empty();
    }
    return {mapping->device, mapping->protocol, std::move(mapping->settings), false,
            std::move(network)};
  }
  return {"/dev/ttyS" + std::to_string(number - 1), {}, {}, false, std::nullopt};
}

}  // namespace kavro::k2k
