/*
 * Opens a network port in stages: the TCP connection, TLS over it when a CA file is named, then
 * the port's own start. One deadline covers them all, so time spent connecting is taken from what
 * later stages have left. A failing stage ends the open with its reason.
 */
#include "net/NetworkOpen.h"

#include "net/NetworkPort.h"
#include "net/Socket.h"
#include "net/Tls.h"

namespace kavro::k2k {

OpenOutcome OpenNetworkPort(const NetworkTarget& target, const PortOptions& options,
                            LineClock& clock, Clock::time_point deadline) {
  // The direction of an RS-485 line behind a server is the server's business.
  if (!target.caProblem.empty()) {
    // Checked before connecting, so a CA file problem never costs a connection.
    return {nullptr, OpenResult::Failed, "TLS: " + target.caProblem};
  }
  OpenResult why = OpenResult::Failed;
  std::string reason;
  std::unique_ptr<ByteStream> stream =
      ConnectTcp(target.host, target.port, clock, deadline, why, reason);
  if (!stream) return {nullptr, why, std::move(reason)};
  if (!target.caFile.empty()) {
    stream = StartTls(std::move(stream), target.caFile, target.host, deadline, reason);
    if (!stream) return {nullptr, OpenResult::Failed, "TLS: " + reason};
  }
  auto port =
      std::make_unique<NetworkPort>(std::move(stream), target.scheme, clock, target.allowance);
  if (const OpenResult started = port->Start(options.speed, deadline); started != OpenResult::Ok) {
    return {nullptr, started, port->problem()};
  }
  return {std::move(port), OpenResult::Ok};
}

}  // namespace kavro::k2k
