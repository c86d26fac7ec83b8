// The parts of the help that are POSIX's: mapping a device, where the files are, the order
// in which the library looks for a port.
#include "ports/UsageSystem.h"

namespace kavro::ports {

const SystemUsage kSystemUsage = {
    R"(  kavro2k-ports map N DEVICE [--osdp [--scbk - | --scbk-file FILE]]
                              map COMn (N from 1 to 255, or COM1 to COM255) to DEVICE
)",
    R"(DEVICE is a path (/dev/ttyUSB0, /dev/serial/by-id/...) or a name under /dev
(ttyUSB0). A mapping names the device by its stable name under /dev/serial/by-id
where it has one, so that it follows the adapter across reboots, replugging and
USB sockets. Mappings are kept in $XDG_CONFIG_HOME/kavro2k/ports (by default
~/.config/kavro2k/ports), readable and writable by you alone; a file or folder
that anyone else may change is ignored, by this command and by the library, and
from a file that others may read the library takes no key.
)",
    R"(The kavro2k library opens COMn as the first of: the link COMn in $KAVRO2K_PORTS,
else in $XDG_RUNTIME_DIR/kavro2k, else in /tmp/kavro2k-<uid> (where the simulator
publishes its lines); the mapping of COMn made here; /dev/ttyS{n-1}.
)",
    R"(KAVRO2K_SYSROOT, when set, is a folder read in place of / for /sys and /dev (for tests).
)",
};

}  // namespace kavro::ports
