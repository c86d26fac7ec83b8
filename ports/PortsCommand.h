// kavro2k-ports: lists the serial ports present and keeps the lasting COM port
// mappings the kavro2k library opens ports by.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/portnames/KeyInput.h"
#include "common/portnames/PortAccess.h"
#include "ports/SerialPorts.h"

namespace kavro::ports {

// The command's exit codes.
enum ExitCode : int {
  kExitOk = 0,
  kExitMappingsUnusable = 1,  // the mappings file cannot be read, trusted or written
  kExitUsage = 2,         // unknown command or option, wrong arguments, N outside 1..255, no key
  kExitNoSuchDevice = 3,  // map: DEVICE does not exist or is not a serial port
  kExitMappingGone = 4,   // list: a mapping names a device that is not present
};
// check's and scan's: 0 when a terminal answered.
enum CheckExitCode : int {
  kExitCheckNotOpened = 1,  // the port did not open (or another program holds it)
  kExitCheckNoAnswer = 2,   // the port opened, and no terminal answered
};

// What the command works on: the machine's /sys and /dev, the user, the files.
struct CommandSetting {
  SystemTree tree;
  Identity identity;
  std::string mappingsPath;   // "" when the user has no home
  std::string runtimeFolder;  // "" when there is none to use
  int input = 0;              // where --scbk - reads the key: standard input
  std::string keyFile{};      // $KAVRO2K_OSDP_SCBK_FILE, "" when not set
  static CommandSetting FromEnvironment();
};

// Runs the command with `args` (without the program's name); returns its exit code. A key
// given as --scbk HEX is overwritten in `args`.
int RunPortsCommand(Arguments args, const CommandSetting& setting, std::ostream& out,
                    std::ostream& err);

}  // namespace kavro::ports
