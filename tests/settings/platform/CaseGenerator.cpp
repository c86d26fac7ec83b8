#include "CaseGenerator.h"

#include <string_view>
#include <utility>
#include <vector>

namespace profile_compare {
namespace {

// splitmix64: small, and the same numbers on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

std::string EscapeByte(char c) {
  static const char kHex[] = "0123456789abcdef";
  const auto b = static_cast<unsigned char>(c);
  if (c == ' ') return "\\s";
  if (c == '\\') return "\\\\";
  if (c == '\t') return "\\t";
  if (c == '\r') return "\\r";
  if (c == '\n') return "\\n";
  if (b < 0x20 || b > 0x7E) return std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
  return std::string(1, c);
}

// Escapes bytes for a script field (the inverse of profile_script::Unescape),
// a long run of one byte as \{N*c}.
std::string Escape(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = 1;
    while (i + run < bytes.size() && bytes[i + run] == bytes[i]) ++run;
    if (run >= 32 && bytes[i] != '}' && bytes[i] != '*') {
      out += "\\{" + std::to_string(run) + "*" + EscapeByte(bytes[i]) + "}";
      i += run;
    } else {
      out += EscapeByte(bytes[i++]);
    }
  }
  return out.empty() ? "\\e" : out;
}

const std::vector<std::string> kSectionNames = {
    "MSG", "INICIO", "PUERTOS", "ENTRADAS", "s", "My Section", "\xe9t\xe9", "a.b", "x;y",
};
const std::vector<std::string> kKeyNames = {
    "temp1", "padrao2", "Kavro", "byte0", "ebyte4", "k", "my key", "\xfc\xdf", "a-b", "K",
};
const std::vector<std::string> kValues = {
    "1",
    "9600",
    "Pasar la Tarjeta",
    "     Acceso     ",
    "\"quoted\"",
    "'single'",
    "\"",
    "\"\"",
    "''",
    "\"abc",
    "abc\"",
    "\"a\" \"b\"",
    "a=b",
    ";not comment",
    "\xe9t\xe9 \x80\xff",
    "x\ty",
    "",
    "ERROR",
    "error",
    "S",
    "\"  padded  \"",
    "'mixed\"",
    "-7",
    "1.5",
};
const std::vector<std::string> kBlanks = {"", "", "", " ", "  ", "\t", " \t", "\x1a"};
const std::vector<std::string> kDefaults = {"ERROR", "",    "d",           "d  ",    "  d",
                                            "\"\"",  "\"",  "'q'",         "\"dq\"", "   ",
                                            "dflt",  "\\N", "defaultvalue"};
// Buffer sizes: the small ones that cut, and the console's.
const std::vector<int> kSmallSizes = {1, 2, 3, 4, 5, 6, 8, 11, 16, 32, 64, 2048};

struct FileModel {
  std::vector<std::string> sections;  // names as a read would pass them
  std::vector<std::string> keys;
  bool utf8Mark = false;
  bool highBytes = false;
  bool emptyHeader = false;  // a "[]" line, or one like it
};

std::string LineEndFor(Random& random, int style) {
  switch (style) {
    case 0:
      return "\r\n";
    case 1:
      return "\n";
    case 2:
      return "\r";
    default:
      return random.Pick(std::vector<std::string>{"\r\n", "\n", "\r", "\r\r\n", "\n\n"});
  }
}

std::string Decorate(Random& random, const std::string& name) {
  std::string out = name;
  if (random.Chance(20)) {  // another case
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

// What goes around a section name on its header line; "[name" (no closing
// bracket) is no header at all.
const std::vector<std::pair<std::string, std::string>> kHeaderForms = {
    {"[", " ]"}, {"[ ", "]"}, {"[\t", "\t]"}, {"  [", "]  "}, {"[", "] ; note"},
    {"[", "]]"}, {"[", ""},   {"[", "]"},     {"[", "]"},     {"[", "]"},
};

std::string Header(Random& random, const std::string& name) {
  const auto& [before, after] = random.Pick(kHeaderForms);
  return before + name + after;
}

std::string EntryLine(Random& random, FileModel& model) {
  const std::string key = random.Pick(kKeyNames);
  std::string value = random.Pick(kValues);
  if (random.Chance(3)) value = std::string(static_cast<std::size_t>(random.Below(3000)), 'v');
  model.keys.push_back(key);
  switch (random.Below(20)) {
    case 0:
      return "=" + value;  // a key with an empty name
    case 1:
      return random.Pick(kBlanks) + "=" + random.Pick(kBlanks) + value;
    case 2:
      return key;  // no '='
    case 3:
      return ";" + key + "=" + value;  // a comment
    case 4:
      return std::string(1, '\0');  // only a null byte
    case 5:
      return std::string(1, '\0') + "=" + value;
    case 6:
      return key + "=" + value + std::string(1, '\0') + "tail";
    case 7:
      return "";
    default:
      return random.Pick(kBlanks) + key + random.Pick(kBlanks) + "=" + random.Pick(kBlanks) +
             value + random.Pick(kBlanks);
  }
}

std::string FileBytes(Random& random, FileModel& model) {
  const int style = random.Below(10) < 6 ? 0 : random.Below(4);
  std::string text;
  model.utf8Mark = random.Chance(4);
  if (model.utf8Mark) text += "\xef\xbb\xbf";
  auto line = [&](const std::string& content) { text += content + LineEndFor(random, style); };
  if (random.Chance(15)) line(EntryLine(random, model));  // before any header
  const int sections = 1 + random.Below(4);
  for (int s = 0; s < sections; ++s) {
    const std::string name = random.Chance(4) ? "" : random.Pick(kSectionNames);
    model.sections.push_back(name);
    model.emptyHeader |= name.empty();
    line(Header(random, Decorate(random, name)));
    const int entries = random.Below(7);
    for (int e = 0; e < entries; ++e) line(EntryLine(random, model));
    if (random.Chance(20)) line("");
  }
  if (random.Chance(30) && !text.empty()) {  // no final line break
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  for (const char c : text) model.highBytes |= static_cast<unsigned char>(c) > 0x7F;
  return text;
}

// A name as a read passes it: one of the file's, another case, blanks
// around, or one the file does not have.
std::string SectionArgument(Random& random, const FileModel& model) {
  std::string name = random.Chance(85) && !model.sections.empty() ? random.Pick(model.sections)
                                                                  : random.Pick(kSectionNames);
  name = Decorate(random, name);
  if (random.Chance(15)) name = random.Pick(kBlanks) + name + random.Pick(kBlanks);
  return Escape(name);
}

std::string KeyArgument(Random& random, const FileModel& model) {
  std::string name =
      random.Chance(80) && !model.keys.empty() ? random.Pick(model.keys) : random.Pick(kKeyNames);
  name = Decorate(random, name);
  if (random.Chance(10)) name = random.Pick(kBlanks) + name + random.Pick(kBlanks);
  if (random.Chance(5)) name = "";
  return Escape(name);
}

std::string DefaultArgument(Random& random) {
  const std::string& value = random.Pick(kDefaults);
  return value == "\\N" ? value : Escape(value);
}

std::string SizeArgument(Random& random) {
  return std::to_string(random.Chance(50) ? random.Pick(kSmallSizes) : 1 + random.Below(2048));
}

std::string Operation(Random& random, FileModel& model, const std::string& file) {
  switch (random.Below(12)) {
    case 0:
    case 1:
    case 2:
      return "R\t" + file + "\t" + SectionArgument(random, model) + "\t" +
             KeyArgument(random, model);
    case 3:
    case 4:
      return "RX\t" + SizeArgument(random) + "\t" + file + "\t" + SectionArgument(random, model) +
             "\t" + KeyArgument(random, model) + "\t" + DefaultArgument(random);
    case 5:
      return "RB\t" + std::to_string(random.Pick(kSmallSizes)) + "\t" + file + "\t" +
             SectionArgument(random, model) + "\t" + KeyArgument(random, model) + "\t" +
             DefaultArgument(random);
    case 6:  // a key list
      return "RB\t" + std::to_string(random.Pick(kSmallSizes)) + "\t" + file + "\t" +
             SectionArgument(random, model) + "\t\\N\t" + DefaultArgument(random);
    case 7:  // the section list
      return "RX\t" + SizeArgument(random) + "\t" + file + "\t\\N\t\\N\t" + DefaultArgument(random);
    case 8:
      return "S\t" + file + "\t" + SectionArgument(random, model);
    default: {  // a write as the console makes one: no line break, no null byte
      std::string section = random.Chance(80) && !model.sections.empty()
                                ? random.Pick(model.sections)
                                : random.Pick(kSectionNames);
      if (section.empty()) section = "MSG";
      const std::string key = random.Pick(kKeyNames);
      std::string value = random.Pick(kValues);
      for (const char c : value) model.highBytes |= static_cast<unsigned char>(c) > 0x7F;
      model.keys.push_back(key);
      return "W\t" + file + "\t" + Escape(Decorate(random, section)) + "\t" +
             Escape(Decorate(random, key)) + "\t" + Escape(value);
    }
  }
}

}  // namespace

std::string GenerateScript(std::uint64_t seed, int count) {
  Random random(seed);
  std::string script = "# generated profile cases, seed " + std::to_string(seed) + "\nACP\n";
  for (int i = 1; i <= count; ++i) {
    FileModel model;
    const std::string file = "c" + std::to_string(i) + ".ini";
    const std::string bytes = FileBytes(random, model);
    std::vector<std::string> operations;
    const int n = 3 + random.Below(8);
    for (int op = 0; op < n; ++op) operations.push_back(Operation(random, model, file));
    if (random.Chance(5)) operations.push_back("X\t" + file);
    operations.push_back("R\t" + file + "\t" + SectionArgument(random, model) + "\t" +
                         KeyArgument(random, model));

    // Tags (see DIFFERENCES.md) for what the platform reads differently in
    // this case: from the start, and from its first write on.
    std::string tags;
    if (model.utf8Mark && model.highBytes) tags += " utf8-mark-accents";
    const bool rewriteShows = model.emptyHeader || bytes.find('\0') != std::string::npos;
    const std::string caseLine = "# case " + std::to_string(i);
    script += caseLine + (tags.empty() ? "" : ":" + tags) + "\n";
    script += "F\t" + file + "\t" + Escape(bytes) + "\n";
    bool written = false;
    for (const auto& operation : operations) {
      script += operation + "\n";
      if (operation.starts_with("W\t") && !written && rewriteShows) {
        written = true;
        script += caseLine + " after a write:" + tags + " wine-rewrites-the-file\n";
      }
    }
  }
  return script;
}

}  // namespace profile_compare
