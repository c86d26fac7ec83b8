// The parts of the help that are Windows': no device is mapped (COMn is the machine's own
// port), the mappings are in %APPDATA%, the library takes a mapping before the port.
#include "ports/UsageSystem.h"

namespace kavro::ports {

const SystemUsage kSystemUsage = {
    "",
    R"(On Windows COMn is the machine's own port, listed here as Windows names it; a
mapping points a COM number at a serial device server on the network instead.
Mappings are kept in %APPDATA%\kavro2k\ports, created for you alone (you, SYSTEM
and the Administrators); a file or folder that any other account may change is
ignored, by this command and by the library, and from a file that others may read
the library takes no key.
)",
    R"(The kavro2k library opens COMn as the mapping of COMn made here, else the machine's
own port \\.\COMn.
)",
    "",
};

}  // namespace kavro::ports
