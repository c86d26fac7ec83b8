#include "common/portnames/NetworkEndpoint.h"
#include "common/portnames/Quoted.h"

#include <algorithm>

namespace kavro::ports {
namespace {

constexpr std::string_view kRfc2217 = "rfc2217://";
constexpr std::string_view kTcp = "tcp://";

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool IsIpv6Character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

}  // namespace

bool NamesNetworkEndpoint(std::string_view text) {
  return text.find("://") != std::string_view::npos;
}

std::optional<NetworkEndpoint> ParseNetworkEndpoint(std::string_view text, std::string& problem) {
  NetworkEndpoint endpoint;
  std::string_view rest = text;
  if (rest.starts_with(kRfc2217)) {
    endpoint.scheme = NetworkScheme::Rfc2217;
    rest.remove_prefix(kRfc2217.size());
  } else if (rest.starts_with(kTcp)) {
    endpoint.scheme = NetworkScheme::Tcp;
    rest.remove_prefix(kTcp.size());
  } else {
    problem = Quoted(text) + " does not start with rfc2217:// or tcp://";
    return std::nullopt;
  }

  std::string_view host;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      problem = Quoted(text) + " has no ']' after its IPv6 address";
      return std::nullopt;
    }
    host = rest.substr(1, close - 1);
    if (host.empty() || !std::ranges::all_of(host, IsIpv6Character) ||
        host.find(':') == std::string_view::npos) {
      problem = Quoted(text) + " has no IPv6 address in its brackets";
      return std::nullopt;
    }
    rest.remove_prefix(close + 1);
  } else {
    // With no colon, find gives npos and substr takes all that is left as the host; the view is
    // then empty and the port check below refuses it.
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (host.empty()) {
      problem = Quoted(text) + " names no host";
      return std::nullopt;
    }
    if (!std::ranges::all_of(host, IsNameCharacter)) {
      problem = Quoted(text) + ": " + Quoted(host) + " is not a host name or address";
      return std::nullopt;
    }
    rest.remove_prefix(host.size());
  }

  if (!rest.starts_with(':') || rest.size() == 1) {
    problem = Quoted(text) + " names no port (HOST:PORT)";
    return std::nullopt;
  }
  rest.remove_prefix(1);
  std::size_t digits = 0;
  long port = 0;
  // The bound on port ends the loop before a long run of digits can overflow: "99999999" stops at
  // 99999, and the largest value reachable is 65535 * 10 + 9.
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && port <= 65535) {
    port = port * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0) {
    problem = Quoted(text) + ": the port is not a number";
    return std::nullopt;
  }
  if (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') port = 65536;
  if (port < 1 || port > 65535) {
    problem = Quoted(text) + ": the port must be 1 to 65535";
    return std::nullopt;
  }
  if (digits < rest.size()) {
    problem = Quoted(text) + ": " + Quoted(rest.substr(digits)) + " follows the port";
    return std::nullopt;
  }
  endpoint.host = host;
  endpoint.port = static_cast<std::uint16_t>(port);
  return endpoint;
}

std::string FormatNetworkEndpoint(const NetworkEndpoint& endpoint) {
  // A parsed host holds a colon only if it came in brackets, since IsNameCharacter takes none.
  const bool ipv6 = endpoint.host.find(':') != std::string::npos;
  return std::string(endpoint.scheme == NetworkScheme::Rfc2217 ? kRfc2217 : kTcp) +
         (ipv6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

}  // namespace kavro::ports
