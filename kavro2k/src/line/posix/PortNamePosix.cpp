#include <sys/stat.h>

#include <string>
#include <utility>

#include "PortName.h"
#include "common/portnames/NetworkEndpoint.h"
#include "common/portnames/PortFolder.h"
#include "common/portnames/PortMappings.h"

namespace kavro::k2k {
namespace {

// A network mapping's server; its CA file lies beside the mappings file.
std::optional<NetworkTarget> NetworkTargetOf(const ports::PortMapping& mapping) {
  std::string problem;
  const auto endpoint = ports::ParseNetworkEndpoint(mapping.device, problem);
  if (!endpoint) return std::nullopt;
  NetworkTarget target;
  target.rfc2217 = endpoint->scheme == ports::NetworkScheme::Rfc2217;
  target.host = endpoint->host;
  target.port = endpoint->port;
  target.allowance =
      std::chrono::milliseconds(mapping.networkMs.value_or(ports::kDefaultNetworkMs));
  if (!mapping.tlsCa.empty()) {
    const std::string path = ports::MappingsPath();
    target.caFile = path.substr(0, path.rfind('/') + 1) + mapping.tlsCa;
  }
  return target;
}

}  // namespace

PortName ResolvePort(int number) {
  if (const std::string folder = ports::TrustedRuntimePortFolder(); !folder.empty()) {
    const std::string link = folder + "/COM" + std::to_string(number);
    struct stat info {};
    // A dangling link still names the port: its device is gone, not replaced by ttyS.
    if (lstat(link.c_str(), &info) == 0) return {link, {}, {}, true, std::nullopt};
  }
  // Likewise a mapping to a device that is unplugged.
  if (auto mapping = ports::LastingMapping(number)) {
    auto network =
        ports::NamesNetworkEndpoint(mapping->device) ? NetworkTargetOf(*mapping) : std::nullopt;
    return {mapping->device, mapping->protocol, std::move(mapping->settings), false,
            std::move(network)};
  }
  return {"/dev/ttyS" + std::to_string(number - 1), {}, {}, false, std::nullopt};
}

}  // namespace kavro::k2k
