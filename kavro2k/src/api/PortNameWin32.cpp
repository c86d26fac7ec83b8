#include <windows.h>

#include <string>

#include "MappedTarget.h"
#include "PortName.h"
#include "common/portnames/PortMappings.h"
#include "win32/WideText.h"

namespace kavro::k2k {
namespace {

// Far more than 255 mappings need; a larger file is not ours.
constexpr DWORD kMaxFileSize = 1 << 20;

// %APPDATA%\kavro2k\, "" when there is no APPDATA.
std::string MappingsFolder() {
  wchar_t appData[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return Utf8(std::wstring(appData, length)) + "\\kavro2k\\";
}

// A mapping may hold a key: the file's bytes are held as a secret.
secret::Text ReadSmallFile(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  secret::Text bytes;
  const DWORD size = GetFileSize(file, nullptr);
  if (size != INVALID_FILE_SIZE && size <= kMaxFileSize) {
    bytes.Resize(size);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data(), size, &read, nullptr)) read = 0;
    bytes.Resize(read);
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace

// A network mapping of COMn in %APPDATA%\kavro2k\ports, in the format kavro2k-ports writes
// on POSIX; else \\.\COMn (the prefix so that ports above COM9 open too). A device line in
// the file is not taken: on Windows COMn is the local port.
PortName ResolvePort(int number) {
  std::string traceFile;
  if (const std::string folder = MappingsFolder(); !folder.empty()) {
    const secret::Text file = ReadSmallFile(folder + "ports");
    const auto text = ports::MappingsText::Parse(file.view());
    const std::string* trace = text.TraceFile(number);
    traceFile = trace != nullptr ? *trace : "";
    if (const ports::PortMapping* mapping = text.Find(number)) {
      if (auto server = MappedTarget(*mapping, folder)) {
        std::optional<secret::Text> key;
        if (mapping->key) key.emplace(mapping->key->view());
        return {std::move(*server), PortName::Source::LastingMapping,
                mapping->protocol,  std::move(key),
                traceFile,          {}};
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
