// A serial device server as a mapping names it: rfc2217://HOST:PORT or tcp://HOST:PORT,
// an IPv6 address in brackets ([ADDR]:PORT). A host name is kept as a name and looked up
// at each open, so that a server that moves keeps its mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/portnames/NetworkScheme.h"

namespace kavro::ports {

struct NetworkEndpoint {
  NetworkScheme scheme = NetworkScheme::Tcp;
  std::string host;  // without the brackets of an IPv6 address
  std::uint16_t port = 0;
};

// Whether `text` is meant as an endpoint rather than a device path (it names a scheme).
bool NamesNetworkEndpoint(std::string_view text);

// The endpoint `text` names, or nullopt with `problem` saying what is wrong with it.
std::optional<NetworkEndpoint> ParseNetworkEndpoint(std::string_view text, std::string& problem);

std::string FormatNetworkEndpoint(const NetworkEndpoint& endpoint);

// The allowance a network mapping may add to the reply window, in milliseconds.
constexpr int kMaxNetworkMs = 5000;

}  // namespace kavro::ports
