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
  // A lasting trace holds whichever rule names the port.
  ports::LastingPort lasting = ports::LastingPortOf(number);
  if (const std::string folder = ports::TrustedRuntimePortFolder(); !folder.empty()) {
    const std::string link = folder + "/COM" + std::to_string(number);
    struct stat info {};
    // A dangling link still names the port: its device is gone, not replaced by ttyS.
    if (lstat(link.c_str(), &info) == 0) {
      return {SerialDevice{link, true}, PortName::Source::RuntimeLink, {}, {}, lasting.traceFile,
              lasting.problem};
    }
  }
  // Likewise a mapping to a device that is unplugged.
  if (auto& mapping = lasting.mapping) {
    const std::string path = ports::MappingsPath();
    PortName name{SerialDevice{mapping->device},
                  PortName::Source::LastingMapping,
                  mapping->protocol,
                  std::move(mapping->key),
                  lasting.traceFile,
                  {}};
    if (auto server = MappedTarget(*mapping, path.substr(0, path.rfind('/') + 1))) {
      // Whoever may change the CA may stand in for the server.
      if (!server->caFile.empty()) {
        if (const std::string problem = ports::TrustProblem(server->caFile, ports::PathKind::File);
            !problem.empty()) {
          server->caProblem = "the CA file is not trusted: " + server->caFile + " " + problem;
        }
      }
      name.port = std::move(*server);
    }
    return name;
  }
  return {SerialDevice{"/dev/ttyS" + std::to_string(number - 1)},
          PortName::Source::Fallback,
          {},
          {},
          lasting.traceFile,
          lasting.problem};
}

std::string PathFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace kavro::k2k
