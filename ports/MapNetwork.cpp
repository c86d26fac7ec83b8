// kavro2k-ports map N rfc2217://HOST:PORT|tcp://HOST:PORT: a COM number mapped to a serial
// device server, its TLS CA copied beside the mappings.
#include <algorithm>

#include "common/portnames/CaFile.h"
#include "common/portnames/NetworkEndpoint.h"
#include "ports/MapOptions.h"
#include "ports/MappingDescription.h"

namespace kavro::ports {
namespace {

// Whether `bytes` hold at least one PEM certificate and nothing that is not text.
bool LooksLikePemCertificate(const std::string& bytes) {
  return bytes.find("-----BEGIN CERTIFICATE-----") != std::string::npos &&
         bytes.find("-----END CERTIFICATE-----") != std::string::npos &&
         std::none_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

}  // namespace

int MapNetwork(Context& context, MapRequest request) {
  const std::optional<int> port = context.PortNumber(request.number);
  if (!port) return kExitUsage;
  const NetworkOptions& options = request.network;
  std::string problem;
  const std::optional<NetworkEndpoint> endpoint = ParseNetworkEndpoint(request.target, problem);
  if (!endpoint) return context.UsageError(problem + ".");
  if (options.tls != !options.caFile.empty()) {
    return context.UsageError("--tls and --ca FILE go together: TLS is checked against that CA.");
  }
  std::string ca;
  if (options.tls) {
    const TrustedFile file = ReadCaFile(options.caFile);
    if (file.state == TrustedFile::State::Refused) {
      return context.UsageError(file.problem +
                                ": the library would refuse its copy too (whoever may" +
                                " change a CA may stand in for the server).");
    }
    ca = std::string(file.bytes.view());
    if (file.state != TrustedFile::State::Read || !LooksLikePemCertificate(ca)) {
      return context.UsageError(Quoted(options.caFile) +
                                " is not a readable PEM certificate file.");
    }
  }

  std::optional<MappingsText> text = context.ReadMappings();
  if (!text) return kExitMappingsUnusable;
  const WireProtocol protocol = request.protocol;
  PortMapping mapping{*port,
                      FormatNetworkEndpoint(*endpoint),
                      protocol,
                      {},
                      std::move(request.key),
                      options.networkMs,
                      options.tls ? ComName(*port) + "-ca.pem" : ""};
  const std::string shown =
      NetworkText(mapping) +
      (protocol == WireProtocol::Kavro ? "" : " (" + ProtocolText(mapping) + ")");
  const std::string device = mapping.device;
  const std::string tlsCa = mapping.tlsCa;
  const bool keyed = mapping.key.has_value();
  // Put back as it was when the CA cannot be kept beside it.
  const MappingsText before = MappingsText::Parse(text->Format().view());
  const std::optional<PortMapping> old = text->Set(std::move(mapping));
  if (!context.WriteMappings(*text)) return kExitMappingsUnusable;
  if (options.tls && !SavePrivateFile(context.MappingsFolder() + "/" + tlsCa, ca, problem)) {
    context.err << kName << problem << "\n";
    context.WriteMappings(before);
    return kExitMappingsUnusable;
  }

  std::ostream& out = context.out;
  out << ComName(*port) << " -> " << device << " " << shown;
  if (old && old->device != device) out << "; it was " << old->device;
  out << "\n";
  PrintDropped(out, old, protocol, keyed);
  if (!options.tls) {
    out << "note: clear text; with --tls --ca FILE the connection is encrypted and the "
           "server checked\n";
  }
  PrintRuntimeLinkFirst(context, *port);
  return kExitOk;
}

}  // namespace kavro::ports
