/*
 * Picks the port folder from the environment, with a per-user folder in /tmp as the last resort. A
 * variable set to nothing counts as unset.
 */
#include "common/portnames/PortFolder.h"

#include <unistd.h>

#include <cstdlib>

#include "common/portnames/PathTrust.h"

namespace kavro::ports {
namespace {

const char* Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

std::string RuntimePortFolder() {
  if (const char* ports = Variable("KAVRO2K_PORTS")) return ports;
  if (const char* runtime = Variable("XDG_RUNTIME_DIR")) return std::string(runtime) + "/kavro2k";
  return "/tmp/kavro2k-" + std::to_string(geteuid());
}

std::string TrustedRuntimePortFolder() {
  const std::string folder = RuntimePortFolder();
  if (Variable("KAVRO2K_PORTS") != nullptr) return folder;
  // A folder that does not exist is a problem as well, so it also gives "".
  return TrustProblem(folder, PathKind::Folder).empty() ? folder : std::string();
}

}  // namespace kavro::ports
