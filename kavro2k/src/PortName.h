// Where COM port n lives. On POSIX, the first of: the link COMn in the runtime
// port folder ($KAVRO2K_PORTS, else $XDG_RUNTIME_DIR/kavro2k, else
// /tmp/kavro2k-<uid>; the simulator's lines), the lasting mapping of COMn made
// with kavro2k-ports, /dev/ttyS{n-1}. On Windows: \\.\COMn.
#ifndef KAVRO2K_PORT_NAME_H
#define KAVRO2K_PORT_NAME_H

#include <string>

namespace kavro::k2k {

std::string PortPath(int number);

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_NAME_H
