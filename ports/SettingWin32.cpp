// The command's setting on Windows: the machine's COM ports, the mappings in %APPDATA%, the
// key file the environment names.
#include <cstdio>

#include "PortName.h"
#include "common/portnames/PortMappings.h"
#include "ports/PortsCommand.h"

namespace kavro::ports {

CommandSetting CommandSetting::FromEnvironment() {
  return CommandSetting{SystemTree::FromEnvironment(),
                        Identity{},
                        MappingsPath(),
                        "",
                        _fileno(stdin),
                        k2k::PathFromEnvironment("KAVRO2K_OSDP_SCBK_FILE")};
}

}  // namespace kavro::ports
