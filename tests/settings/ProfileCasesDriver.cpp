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
// Field escapes: \t \n \r \\ \xNN, \s a space, \e nothing, \{N*c} c
// repeated N times; a field that is exactly \N is a null argument.
// R and W on a "<name>.ini" file go through Le_Ini and Grava_Ini themselves.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/IniFile.h"
#include "settings/ProfileText.h"
#include "settings/SafeFile.h"

namespace {

using Field = std::optional<std::string>;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 't':
        out.push_back('\t');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 's':
        out.push_back(' ');
        break;
      case 'e':
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'x':
        if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
          out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
          i += 2;
        } else {
          out.append("\\x");
        }
        break;
      case '{': {
        const std::size_t close = text.find('}', i);
        const std::size_t star = text.find('*', i);
        if (close == std::string::npos || star == std::string::npos || star > close) {
          out.append("\\{");
          break;
        }
        const std::size_t count = std::stoul(text.substr(i + 1, star - i - 1));
        const std::string unit = Unescape(text.substr(star + 1, close - star - 1));
        for (std::size_t n = 0; n < count; ++n) out.append(unit);
        i = close;
        break;
      }
      default:
        out.push_back('\\');
        out.push_back(c);
    }
  }
  return out;
}

std::vector<Field> SplitFields(const std::string& line) {
  std::vector<Field> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    const std::string raw = line.substr(start, tab == std::string::npos ? tab : tab - start);
    fields.push_back(raw == "\\N" ? Field() : Field(Unescape(raw)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::string EscapeByte(unsigned char c) {
  if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
  if (c == '\r') return "\\r";
  if (c == '\n') return "\\n";
  if (c == '\t') return "\\t";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
  return buffer;
}

// Bytes outside 0x20-0x7E as \xNN; a run of 32 or more equal bytes as \{N*c}.
std::string Show(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    const std::string one = EscapeByte(static_cast<unsigned char>(bytes[i]));
    if (run >= 32) {
      out += "\\{" + std::to_string(run) + "*" + one + "}";
    } else {
      for (std::size_t n = 0; n < run; ++n) out += one;
    }
    i += run;
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string FileText(const std::string& path) {
  int error = 0;
  return settings::ReadFileBytes(path, error).value_or(std::string());
}

// "name.ini" as the console's folder and base; empty when it is not one.
std::optional<std::string> BaseOf(const std::string& file) {
  constexpr std::string_view kExtension = ".ini";
  if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) return std::nullopt;
  return file.substr(0, file.size() - kExtension.size());
}

std::string Needed(const std::vector<Field>& fields, std::size_t index) {
  if (index >= fields.size() || !fields[index]) throw std::invalid_argument("missing field");
  return *fields[index];
}

Field Optional(const std::vector<Field>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : Field();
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
  std::string out = "= " + std::to_string(value.size()) + " |";
  if (wholeBuffer) {
    std::string buffer = value;
    if (size > 0) buffer.push_back('\0');
    if (buffer.size() < size) buffer.append(size - buffer.size(), '\xcc');
    out += Show(buffer);
  } else {
    out += Show(value);
  }
  out += "|";
  if (!Exists(file)) out += " err=2";
  return out;
}

std::string Dump(const std::string& file) {
  if (!Exists(file)) return "= missing";
  const std::string bytes = FileText(file);
  std::string out = "= " + std::to_string(bytes.size()) + " bytes";
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    out += "\n| " + Show(std::string_view(bytes).substr(start, end - start)) + "|";
    start = end;
  }
  return out;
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
    return "= " + std::to_string(lines.size()) + " |" + Show(lines) + "|";
  }
  if (op == "D") return Dump(Needed(fields, 1));
  if (op == "ACP") return "= 1252";
  return "= unknown operation";
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << line << '\n';
    if (line.empty() || line.front() == '#') continue;
    try {
      std::cout << Run(SplitFields(line)) << '\n';
    } catch (const std::exception& error) {
      std::cout << "= bad line: " << error.what() << '\n';
    }
  }
  return 0;
}
