// profile-cases: replays a script of profile-file operations (one per line,
// fields separated by TAB) through our own settings code and prints each
// line followed by its result, in the format of the recorded reference
// cases, so that any script can be compared with a recording.
//
//   F file bytes              create or overwrite the file with these bytes
//   X file                    delete the file
//   R file sec key            read with default "ERROR" into 2048 bytes
//   RX size file sec key def  the same with another size and default
//   RB ...                    like RX, printing the whole buffer
//   W file sec key value      write a value
//   S file sec                a section's lines
//   D file                    the file's bytes, one row per line
//
// Fields are escaped as ProfileScript.h says.
// R and W on a "<name>.ini" file go through Le_Ini and Grava_Ini themselves,
// which the Windows build of the console has from the platform's profile
// functions: its replay holds that build to the same comparison.
#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ProfileScript.h"
#include "console/settings/IniFile.h"
#include "console/settings/ProfileText.h"

namespace {

using profile_script::Field;
using profile_script::Needed;
using profile_script::Optional;
using profile_script::Show;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// "name.ini" as the console's folder and base; empty when it is not one.
std::optional<std::string> BaseOf(const std::string& file) {
  constexpr std::string_view kExtension = ".ini";
  if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) return std::nullopt;
  return file.substr(0, file.size() - kExtension.size());
}

std::string Read(const std::string& file, const Field& section, const Field& key,
                 const Field& fallback, std::size_t size, bool wholeBuffer) {
  std::string value;
  const auto base = BaseOf(file);
  if (base && section && key && fallback == Field("ERROR") &&
      size == settings::profile::kValueBufferSize && !wholeBuffer) {
    value = settings::Le_Ini("", *base, *section, *key);
  } else {
    value = settings::profile::GetString(FileText(file), section, key, fallback, size);
  }
  std::string shown = value;
  if (wholeBuffer) {
    if (size > 0) shown.push_back('\0');
    if (shown.size() < size) shown.append(size - shown.size(), '\xcc');
  }
  std::string out = profile_script::ReadResult(value.size(), Show(shown));
  if (!Exists(file)) out += " err=2";
  return out;
}

std::string Dump(const std::string& file) {
  if (!Exists(file)) return "= missing";
  return profile_script::DumpResult(FileText(file));
}

std::string Run(const std::vector<Field>& fields) {
  const std::string op = Needed(fields, 0);
  if (op == "F") {
    const std::string file = Needed(fields, 1);
    const std::string bytes = Optional(fields, 2).value_or("");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return "= " + std::to_string(bytes.size()) + " bytes";
  }
  if (op == "X") return std::remove(Needed(fields, 1).c_str()) == 0 ? "= 1" : "= 0";
  if (op == "R") {
    return Read(Needed(fields, 1), Optional(fields, 2), Optional(fields, 3), "ERROR",
                settings::profile::kValueBufferSize, false);
  }
  if (op == "RX" || op == "RB") {
    return Read(Needed(fields, 2), Optional(fields, 3), Optional(fields, 4), Optional(fields, 5),
                std::stoul(Needed(fields, 1)), op == "RB");
  }
  if (op == "W") {
    const std::string file = Needed(fields, 1);
    const auto base = BaseOf(file);
    const Field section = Optional(fields, 2), key = Optional(fields, 3);
    const Field value = Optional(fields, 4);
    // Deleting keys and sections is the platform's, not the console's.
    if (!base || !section || !key || !value) return "= 0 unsupported";
    try {
      settings::Grava_Ini("", *base, *section, *key, *value);
      return "= 1";
    } catch (const settings::IniWriteError&) {
      return "= 0";
    }
  }
  if (op == "S") {
    const std::string lines =
        settings::profile::GetSectionLines(FileText(Needed(fields, 1)), Needed(fields, 2));
    return profile_script::ReadResult(lines.size(), Show(lines));
  }
  if (op == "D") return Dump(Needed(fields, 1));
  if (op == "ACP") return "= 1252";
  return "= unknown operation";
}

}  // namespace

int main() {
#ifdef _WIN32
  // The script's and the results' bytes as they are, without CR LF translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << line << '\n';
    if (line.empty() || line.front() == '#') continue;
    try {
      std::cout << Run(profile_script::SplitFields(line)) << '\n';
    } catch (const std::exception& error) {
      std::cout << "= bad line: " << error.what() << '\n';
    }
  }
  return 0;
}
