// The command's setting on POSIX: the machine's /sys and /dev, the user, the files.
#include <unistd.h>

#include <cstdlib>

#include "common/portnames/PortFolder.h"
#include "common/portnames/PortMappings.h"
#include "ports/PortsCommand.h"

namespace kavro::ports {

CommandSetting CommandSetting::FromEnvironment() {
  const char* keyFile = std::getenv("KAVRO2K_OSDP_SCBK_FILE");
  return CommandSetting{
      SystemTree::FromEnvironment(), Identity::Current(), MappingsPath(),
      TrustedRuntimePortFolder(),    STDIN_FILENO,        keyFile != nullptr ? keyFile : ""};
}

}  // namespace kavro::ports
