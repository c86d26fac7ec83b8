#include <windows.h>

#include <string>

#include "MappedTarget.h"
#include "PortName.h"
#include "common/portnames/PathTrust.h"
#include "common/portnames/PortMappings.h"
#include "common/portnames/TrustedFile.h"
#include "win32/WideText.h"

namespace kavro::k2k {
namespace {

// Far more than 255 mappings need; a larger file is not ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

// %APPDATA%\kavro2k\, "" when there is no APPDATA.
std::string MappingsFolder() {
  const std::string appData = PathFromEnvironment("APPDATA");
  return appData.empty() ? std::string() : appData + "\\kavro2k\\";
}

}  // namespace

std::string PathFromEnvironment(const char* name) {
  const std::wstring wideName = Wide(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return Utf8(value);
}

// A network mapping of COMn in %APPDATA%\kavro2k\ports, in the format kavro2k-ports writes,
// while nobody else may change the file or its folder; else \\.\COMn (the prefix so that
// ports above COM9 open too). A device line in the file is not taken: on Windows COMn is the
// local port.
PortName ResolvePort(int number) {
  std::string traceFile;
  if (const std::string folder = MappingsFolder(); !folder.empty()) {
    const ports::TrustedFile file =
        ports::ReadTrustedFile(folder + "ports", ports::PathKind::File, kMaxFileSize);
    const auto text = ports::MappingsText::Parse(file.bytes.view());
    const std::string* trace = text.TraceFile(number);
    traceFile = trace != nullptr ? *trace : "";
    if (const ports::PortMapping* mapping = text.Find(number)) {
      if (auto server = MappedTarget(*mapping, folder)) {
        // Whoever may change the CA may stand in for the server.
        if (!server->caFile.empty()) {
          if (const std::string problem =
                  ports::TrustProblem(server->caFile, ports::PathKind::File);
              !problem.empty()) {
            server->caProblem = "the CA file is not trusted: " + server->caFile + " " + problem;
          }
        }
        // A key others may read is no secret: without it the port stays closed rather than
        // open in the clear.
        std::optional<secret::Text> key;
        if (mapping->key) key.emplace(file.othersMayRead ? "" : mapping->key->view());
        return {std::move(*server), PortName::Source::LastingMapping, mapping->protocol,
                std::move(key), traceFile, {}};
      }
    }
  }
  return {SerialDevice{"\\\\.\\COM" + std::to_string(number)},
          PortName::Source::Fallback,
          {},
          {},
          traceFile,
          {}};
}

}  // namespace kavro::k2k
