#include "net/NetworkOpen.h"

#include "net/NetworkPort.h"
#include "net/Socket.h"
#include "net/Tls.h"

namespace kavro::k2k {

OpenOutcome OpenNetworkPort(const NetworkTarget& target, const PortOptions& options,
                            LineClock& clock, Clock::time_point deadline) {
  // The direction of an RS-485 line behind a server is the server's business.
  if (!target.caTrusted) return {nullptr, OpenResult::Failed};
  OpenResult why = OpenResult::Failed;
  std::unique_ptr<ByteStream> stream = ConnectTcp(target.host, target.port, clock, deadline, why);
  if (!stream) return {nullptr, why};
  if (!target.caFile.empty()) {
    stream = StartTls(std::move(stream), target.caFile, target.host, deadline);
    if (!stream) return {nullptr, OpenResult::Failed};
  }
  auto port =
      std::make_unique<NetworkPort>(std::move(stream), target.scheme, clock, target.allowance);
  if (const OpenResult started = port->Start(options.speed, deadline); started != OpenResult::Ok) {
    return {nullptr, started};
  }
  return {std::move(port), OpenResult::Ok};
}

}  // namespace kavro::k2k
