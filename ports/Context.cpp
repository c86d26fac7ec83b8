#include "ports/Context.h"

#include "common/portnames/Quoted.h"

namespace kavro::ports {

std::string ComName(int number) {
  return "COM" + std::to_string(number);
}

int Context::UsageError(const std::string& problem) {
  err << kName << problem << "\nTry 'kavro2k-ports --help'.\n";
  return kExitUsage;
}

std::optional<int> Context::PortNumber(const std::string& text) {
  const std::optional<int> number = ParsePortNumber(text);
  if (!number) UsageError(Quoted(text) + " is not a COM port: N is 1 to 255 (or COM1 to COM255).");
  return number;
}

std::optional<MappingsText> Context::ReadMappings() {
  const std::string& path = setting.mappingsPath;
  if (path.empty()) {
    err << kName << "no home folder (HOME is not set): there is nowhere to keep mappings.\n";
    return std::nullopt;
  }
  LoadedMappings loaded = LoadMappings(path);
  mappingsReadable = loaded.othersMayRead;
  if (loaded.state == LoadedMappings::State::Ignored) {
    err << kName << "ignoring the mappings: " << loaded.problem
        << ". The library ignores them too. Make the file and its folder yours and writable by "
           "you alone (chmod 600 "
        << path << "), or remove the file.\n";
    return std::nullopt;
  }
  for (const std::string& problem : loaded.text.Problems()) {
    err << kName << path << ", " << problem << " (ignored)\n";
  }
  return std::move(loaded.text);
}

bool Context::WriteMappings(const MappingsText& text) {
  std::string error;
  if (SaveMappings(setting.mappingsPath, text, error)) return true;
  err << kName << error << "\n";
  return false;
}

std::string Context::MappingsFolder() const {
  return setting.mappingsPath.substr(0, setting.mappingsPath.rfind('/'));
}

}  // namespace kavro::ports
