// Where COM port n lives, resolved once per InicializaCom. On POSIX, the first of: the link
// COMn in the runtime port folder ($KAVRO2K_PORTS, else $XDG_RUNTIME_DIR/kavro2k, else
// /tmp/kavro2k-<uid>; the simulator's lines), the lasting mapping of COMn made with
// kavro2k-ports, /dev/ttyS{n-1}. On Windows: the network mapping of COMn in
// %APPDATA%\kavro2k\ports, else
// \\.\COMn. A mappings file or CA that others may change is not taken.
#ifndef KAVRO2K_PORT_NAME_H
#define KAVRO2K_PORT_NAME_H

#include <optional>
#include <string>

#include "PortDescription.h"
#include "common/portnames/WireProtocol.h"
#include "common/secret/Text.h"

namespace kavro::k2k {

struct PortName {
  // Which rule gave the name: the runtime link, the lasting mapping, or neither (ttyS{n-1};
  // \\.\COMn on Windows).
  enum class Source { RuntimeLink, LastingMapping, Fallback };

  // What the line opens.
  PortDescription port;
  Source source = Source::Fallback;
  // What a lasting mapping says of the port's wire protocol, and its key (scbk=), for the
  // protocol alone. The library's own protocol and no key when no mapping was taken.
  ports::WireProtocol protocol = ports::WireProtocol::Kavro;
  std::optional<secret::Text> key;
  // The file COMn's lasting trace records in, "" when it is not traced.
  std::string traceFile;
  // What was set aside while resolving, in words ("the mappings file ... was not read"); ""
  // when nothing was.
  std::string problem;
};

PortName ResolvePort(int number);

// The path the environment variable `name` holds, as the library's file names are held
// (UTF-8 on Windows, whatever the code page); "" when it is not set.
std::string PathFromEnvironment(const char* name);

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_NAME_H
