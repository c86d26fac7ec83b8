#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "MappedTarget.h"
#include "PortName.h"
#include "common/portnames/PathTrust.h"
#include "common/portnames/PortFolder.h"
#include "common/portnames/PortMappings.h"

namespace kavro::k2k {

PortName ResolvePort(int number) {
  if (const std::string folder = ports::TrustedRuntimePortFolder(); !folder.empty()) {
    const std::string link = folder + "/COM" + std::to_string(number);
    struct stat info {};
    // A dangling link still names the port: its device is gone, not replaced by ttyS.
    if (lstat(link.c_str(), &info) == 0) return {SerialDevice{link, true}, {}, {}, {}};
  }
  // Likewise a mapping to a device that is unplugged.
  if (auto mapping = ports::LastingMapping(number)) {
    const std::string path = ports::MappingsPath();
    if (auto server = MappedTarget(*mapping, path.substr(0, path.rfind('/') + 1))) {
      // Whoever may change the CA may stand in for the server.
      if (!server->caFile.empty()) {
        server->caTrusted = ports::TrustProblem(server->caFile, ports::PathKind::File).empty();
      }
      return {std::move(*server), mapping->protocol, std::move(mapping->settings),
              std::move(mapping->key)};
    }
    return {SerialDevice{mapping->device}, mapping->protocol, std::move(mapping->settings),
            std::move(mapping->key)};
  }
  return {SerialDevice{"/dev/ttyS" + std::to_string(number - 1)}, {}, {}, {}};
}

std::string PathFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace kavro::k2k
