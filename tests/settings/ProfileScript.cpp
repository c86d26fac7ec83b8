#include "ProfileScript.h"

#include <cstdio>
#include <stdexcept>

namespace profile_script {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

}  // namespace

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

std::string Needed(const std::vector<Field>& fields, std::size_t index) {
  if (index >= fields.size() || !fields[index]) throw std::invalid_argument("missing field");
  return *fields[index];
}

Field Optional(const std::vector<Field>& fields, std::size_t index) {
  return index < fields.size() ? fields[index] : Field();
}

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

std::string ReadResult(std::size_t count, std::string_view shown) {
  return "= " + std::to_string(count) + " |" + std::string(shown) + "|";
}

std::string DumpResult(std::string_view bytes) {
  std::string out = "= " + std::to_string(bytes.size()) + " bytes";
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    out += "\n| " + Show(bytes.substr(start, end - start)) + "|";
    start = end;
  }
  return out;
}

}  // namespace profile_script
