/*
 * Holds the steps the commands share, so that each failure is told in one form on err and the
 * caller only has to pass on an exit code. ReadMappings and WriteMappings work on the one path in
 * the setting. PortNumber and TakeKey report bad input through UsageError and hand back an empty
 * or false result, after which the caller stops.
 */
#include "ports/Context.h"

#include "common/portnames/Quoted.h"
#include "common/secret/HexKey.h"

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
  // Set before the state is looked at, so it holds for an ignored file too.
  mappingsReadable = loaded.othersMayRead;
  if (loaded.state == LoadedMappings::State::Ignored) {
    err << kName << "ignoring the mappings: " << loaded.problem
        << ". The library ignores them too. Make the file and its folder yours and writable by "
           "you alone (chmod 600 "
        << path << "), or remove the file.\n";
    return std::nullopt;
  }
  // A line with a problem costs only that line: it is reported and the rest of the mappings is
  // still used.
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

bool Context::TakeKey(KeyOption option, std::optional<secret::Text>& key) {
  // Noted before `option` is moved from below; afterwards its fields can no longer be relied on.
  const bool keyed = option.from != KeyOption::From::None;
  std::string problem;
  const std::optional<secret::Text> text = ReadKeyText(
      std::move(option), setting.input, "Secure channel base key (32 hex digits): ", problem);
  if (keyed && !text) {
    UsageError(problem + ".");
    return false;
  }
  if (!text) return true;
  std::string_view view = text->view();
  const std::size_t first = view.find_first_not_of(" \t\r\n");
  // Blank text has no first character to count from, so it becomes an empty view. Otherwise "
  // AB\r\n" gives first 2 and last 3, so two characters are kept.
  view = first == std::string_view::npos
             ? std::string_view()
             : view.substr(first, view.find_last_not_of(" \t\r\n") - first + 1);
  key.emplace(view);
  // The key itself is never repeated back.
  if (!secret::IsHexKey(key->view())) {
    // A refused key is not left with the caller.
    key.reset();
    UsageError("the key must be 32 hex digits (16 bytes).");
    return false;
  }
  return true;
}

std::string Context::MappingsFolder() const {
  // Without a slash rfind gives npos, and the whole path comes back.
  return setting.mappingsPath.substr(0, setting.mappingsPath.rfind('/'));
}

}  // namespace kavro::ports
