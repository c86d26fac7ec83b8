/*
 * Turns a lasting mapping that names a network endpoint into the target the line opens, and gives
 * nothing for other mappings.
 */
#include "MappedTarget.h"

#include "common/portnames/NetworkEndpoint.h"

namespace kavro::k2k {

std::optional<NetworkTarget> MappedTarget(const ports::PortMapping& mapping,
                                          const std::string& folder) {
  if (!ports::NamesNetworkEndpoint(mapping.device)) return std::nullopt;
  std::string problem;
  const auto endpoint = ports::ParseNetworkEndpoint(mapping.device, problem);
  if (!endpoint) return std::nullopt;
  NetworkTarget target;
  target.scheme = endpoint->scheme;
  target.host = endpoint->host;
  target.port = endpoint->port;
  target.allowance =
      std::chrono::milliseconds(mapping.networkMs.value_or(ports::kDefaultNetworkMs));
  // Joined as plain text, so `folder` must end with its separator; caFile stays empty without a
  // CA.
  if (!mapping.tlsCa.empty()) target.caFile = folder + mapping.tlsCa;
  return target;
}

}  // namespace kavro::k2k
