// kavro2k-ports map N DEVICE on Windows: COMn is the machine's own port there, and the
// library takes no device line, so only a serial device server is mapped.
#include "ports/MapOptions.h"

namespace kavro::ports {

int MapDevice(Context& context, MapRequest request) {
  return context.UsageError(Quoted(request.target) +
                            " is not a serial device server: on Windows COMn is the machine's "
                            "own port, and map takes rfc2217://HOST:PORT or tcp://HOST:PORT.");
}

}  // namespace kavro::ports
