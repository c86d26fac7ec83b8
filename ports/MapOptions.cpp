// kavro2k-ports map: its arguments and options read into a MapRequest, the key taken unseen.
#include <algorithm>
#include <string_view>
#include <vector>

#include "common/portnames/NetworkEndpoint.h"
#include "ports/Commands.h"
#include "ports/MapOptions.h"

namespace kavro::ports {
namespace {

std::optional<int> ParseNetworkMs(const std::string& text) {
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int ms = std::stoi(text);
  return ms <= kMaxNetworkMs ? std::optional<int>(ms) : std::nullopt;
}

}  // namespace

int Map(Context& context, Arguments args) {
  std::vector<std::string> operands;
  bool osdp = false;
  KeyOption keyOption;
  NetworkOptions network;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--osdp") {
      osdp = true;
    } else if (arg == "--tls") {
      network.tls = true;
    } else if (arg == "--network-ms" || arg == "--ca") {
      if (i + 1 >= args.size()) return context.UsageError(std::string(arg) + " needs a value.");
      const std::string value = args[++i];
      if (arg == "--ca") {
        network.caFile = value;
      } else if (!(network.networkMs = ParseNetworkMs(value))) {
        return context.UsageError("--network-ms takes 0 to " + std::to_string(kMaxNetworkMs) +
                                  " (milliseconds), not " + Quoted(value) + ".");
      }
    } else if (IsKeyOption(arg)) {
      if (const std::string problem = TakeKeyOption(args, i, keyOption); !problem.empty()) {
        return context.UsageError(problem);
      }
    } else if (arg.rfind("--", 0) == 0) {
      return context.UsageError("unknown option " + Quoted(arg) + " for map.");
    } else {
      operands.emplace_back(arg);
    }
  }
  if (keyOption.from == KeyOption::From::CommandLine) {
    context.err << kName << KeyOnCommandLineWarning() << "\n";
  }
  if (operands.size() != 2) return context.UsageError("wrong number of arguments for map.");
  const bool keyed = keyOption.from != KeyOption::From::None;
  if (keyed && !osdp) {
    return context.UsageError("--scbk is the key of an OSDP line: give --osdp with it.");
  }
  std::optional<secret::Text> key;
  if (!context.TakeKey(std::move(keyOption), key)) return kExitUsage;
  MapRequest request{operands[0], operands[1], osdp ? WireProtocol::Osdp : WireProtocol::Kavro,
                     std::move(key), network};
  if (NamesNetworkEndpoint(request.target)) return MapNetwork(context, std::move(request));
  if (network.given()) {
    return context.UsageError(
        "--network-ms, --tls and --ca are for a serial device server "
        "(rfc2217://HOST:PORT or tcp://HOST:PORT), not a device.");
  }
  return MapDevice(context, std::move(request));
}

}  // namespace kavro::ports
