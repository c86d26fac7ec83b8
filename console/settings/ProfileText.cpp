#include "console/settings/ProfileText.h"

#include <vector>

namespace settings::profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The blanks trimmed around names and values; Ctrl-Z is the old DOS end of
// file mark, still found in files copied from old media.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == '\x1a';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}

// Names and values are C strings to the platform: a null byte ends them.
std::string_view CutAtNull(std::string_view s) {
  return s.substr(0, s.find('\0'));
}

std::string_view CutAtLineBreak(std::string_view s) {
  return s.substr(0, s.find_first_of(std::string_view("\r\n\0", 3)));
}

// Names match without regard to ASCII case; bytes above 0x7F match only
// themselves, as the platform's profile functions do.
char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Ignored: a line the platform drops while reading (see Parse); it still
// counts as a line of its section for placing new keys.
enum class LineKind { Blank, Section, Entry, Ignored };

struct Line {
  std::size_t begin = 0;  // first byte of the line
  std::size_t end = 0;    // where its line break starts (or the end of the text)
  std::size_t next = 0;   // first byte of the next line
  LineKind kind = LineKind::Blank;
  std::string_view name;                  // section name, or key (the whole line when no '=')
  std::optional<std::string_view> value;  // after '=', none for a line without '='
  bool startsWithEquals = false;          // an entry whose line starts with '='
};

Line ClassifyLine(std::string_view text, std::size_t begin, std::size_t end, std::size_t next) {
  Line line{begin, end, next, LineKind::Blank, {}, std::nullopt};
  const std::string_view content = Trim(text.substr(begin, end - begin));
  if (content.empty()) return line;
  if (content.front() == '[') {
    const std::size_t close = content.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      // "[ MSG ]" is the section "MSG".
      line.kind = LineKind::Section;
      line.name = CutAtNull(Trim(content.substr(1, close - 1)));
      return line;
    }
  }
  line.kind = LineKind::Entry;
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) {
    line.name = CutAtNull(content);
  } else {
    line.name = CutAtNull(TrimRight(content.substr(0, equals)));
    line.value = CutAtNull(TrimLeft(content.substr(equals + 1)));
    line.startsWithEquals = equals == 0;
  }
  return line;
}

// The platform keeps a line that starts with '=' (a key with an empty name)
// only when the entry before it in its section has a name: of "=a", "=b" in
// a row only "=a" exists, and after a line holding only a null byte (an
// entry whose name is empty) an "=b" line does not exist either.
void DropRepeatedEmptyNames(std::vector<Line>& lines) {
  const Line* previous = nullptr;
  for (Line& line : lines) {
    if (line.kind == LineKind::Section) previous = nullptr;
    if (line.kind != LineKind::Entry) continue;
    if (line.startsWithEquals && previous && previous->name.empty()) {
      line.kind = LineKind::Ignored;
    } else {
      previous = &line;
    }
  }
}

// A line ends at CR LF, LF or a lone CR.
struct ParsedText {
  std::size_t bodyStart = 0;  // after a UTF-8 byte order mark
  std::vector<Line> lines;
};

ParsedText Parse(std::string_view text) {
  ParsedText parsed;
  parsed.bodyStart = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
  std::size_t pos = parsed.bodyStart;
  while (pos < text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    std::size_t next;
    if (end == std::string_view::npos) {
      end = next = text.size();
    } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      next = end + 2;
    } else {
      next = end + 1;
    }
    parsed.lines.push_back(ClassifyLine(text, pos, end, next));
    pos = next;
  }
  DropRepeatedEmptyNames(parsed.lines);
  return parsed;
}

// The lines of one section: [first, last) in ParsedText::lines, after its
// header. Lines before the first header belong to no section.
struct SectionRange {
  std::size_t header;  // index of the header line
  std::size_t first;
  std::size_t last;
};

std::size_t EndOfSection(const std::vector<Line>& lines, std::size_t first) {
  std::size_t i = first;
  while (i < lines.size() && lines[i].kind != LineKind::Section) ++i;
  return i;
}

// Only the first section of a name counts, as on the platform. The empty
// name finds a "[]" header.
std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::Section && NamesEqual(lines[i].name, name)) {
      return SectionRange{i, i + 1, EndOfSection(lines, i + 1)};
    }
  }
  return std::nullopt;
}

const Line* FindKey(const std::vector<Line>& lines, const SectionRange& range,
                    std::string_view key) {
  for (std::size_t i = range.first; i < range.last; ++i) {
    if (lines[i].kind == LineKind::Entry && NamesEqual(lines[i].name, key)) return &lines[i];
  }
  return nullptr;
}

// Copies a value into a buffer of `size` bytes as the platform does: one
// pair of enclosing quotes (both ends, same kind) is dropped, and the value
// is cut to fit with its terminating null.
std::string CopyEntry(std::string_view value, std::size_t size) {
  if (size == 0) return {};
  bool quoted = false;
  if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    quoted = true;
    value.remove_prefix(1);
  }
  std::string copy(value.substr(0, size - 1));
  // The platform drops the last character copied whenever the value (closing
  // quote included) fits in `size`: the closing quote, or the character
  // before it when the buffer was one short. Nothing to drop in an empty copy.
  if (quoted && size >= value.size() && !copy.empty()) copy.pop_back();
  return copy;
}

std::string KeyNames(const std::vector<Line>& lines, const SectionRange& range, std::size_t size) {
  std::string out;
  std::size_t room = size;
  for (std::size_t i = range.first; i < range.last; ++i) {
    const Line& line = lines[i];
    if (room <= 2) break;
    if (line.kind != LineKind::Entry || !line.value) continue;
    if (line.name.starts_with(';')) continue;  // a comment line
    const std::string_view name = line.name.substr(0, room - 2);
    out.append(name);
    out.push_back('\0');
    room -= name.size() + 1;
    if (room < 2) break;
  }
  // Out of room: the last name is cut and the list ends in two nulls.
  if (room <= 1 && !out.empty()) out.resize(size - 2);
  return out;
}

std::string SectionNames(const std::vector<Line>& lines, std::size_t size) {
  if (size < 2) return {};
  std::string out;
  std::size_t room = size - 1;
  for (const Line& line : lines) {
    if (line.kind != LineKind::Section || line.name.empty()) continue;
    if (line.name.size() + 1 >= room) {
      out.append(line.name.substr(0, room - 1));
      out.push_back('\0');
      out.resize(size - 2);
      return out;
    }
    out.append(line.name);
    out.push_back('\0');
    room -= line.name.size() + 1;
  }
  return out;
}

std::string_view LineBreakOf(std::string_view text) {
  const std::size_t pos = text.find_first_of("\r\n");
  if (pos == std::string_view::npos) return "\r\n";
  if (text[pos] == '\n') return "\n";
  if (pos + 1 < text.size() && text[pos + 1] == '\n') return "\r\n";
  return "\r";
}

}  // namespace

std::string GetString(std::string_view text, std::optional<std::string_view> section,
                      std::optional<std::string_view> key,
                      std::optional<std::string_view> defaultValue, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  std::string_view fallback = CutAtNull(defaultValue.value_or(std::string_view()));

  const ParsedText parsed = Parse(text);
  if (!section) return SectionNames(parsed.lines, bufferSize);
  if (!key) {
    // A key list looks the section up by its name as given, blanks and all,
    // and falls back to the default as given (trailing blanks kept). A list
    // that starts with an empty name (a "=value" line) counts as no list.
    const auto range = FindSection(parsed.lines, CutAtNull(*section));
    std::string names = range ? KeyNames(parsed.lines, *range, bufferSize) : std::string();
    if (names.empty() || names.front() == '\0') return CopyEntry(fallback, bufferSize);
    return names;
  }
  // A value read trims the names it is given and the default's trailing
  // spaces (all but one); an empty key name finds a "=value" line.
  while (fallback.size() > 1 && fallback.back() == ' ') fallback.remove_suffix(1);
  const auto range = FindSection(parsed.lines, Trim(CutAtNull(*section)));
  const Line* line = range ? FindKey(parsed.lines, *range, Trim(CutAtNull(*key))) : nullptr;
  return CopyEntry(line && line->value ? *line->value : fallback, bufferSize);
}

std::string GetSectionLines(std::string_view text, std::string_view section) {
  const ParsedText parsed = Parse(text);
  // The section's name as given, blanks and all.
  const auto range = FindSection(parsed.lines, CutAtNull(section));
  std::string out;
  if (!range) return out;
  for (std::size_t i = range->first; i < range->last; ++i) {
    const Line& line = parsed.lines[i];
    if (line.kind != LineKind::Entry || line.name.starts_with(';')) continue;
    if (line.name.empty() && !line.value) continue;  // a line of only a null byte
    out.append(line.name);
    if (line.value) {
      out.push_back('=');
      out.append(*line.value);
    }
    out.push_back('\0');
  }
  return out;
}

std::string SetString(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::string_view sectionName = Trim(CutAtLineBreak(section));
  const std::string_view keyName = Trim(CutAtLineBreak(key));
  const std::string_view newValue = CutAtLineBreak(value);
  const std::string_view lineBreak = LineBreakOf(text);
  const ParsedText parsed = Parse(text);

  std::string out;
  out.reserve(text.size() + sectionName.size() + keyName.size() + newValue.size() + 8);
  const auto range = FindSection(parsed.lines, sectionName);
  if (!range) {
    out.append(text);
    const bool endsInBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    if (text.size() > parsed.bodyStart && !endsInBreak) out.append(lineBreak);
    out.append("[").append(sectionName).append("]").append(lineBreak);
    out.append(keyName).append("=").append(newValue).append(lineBreak);
    return out;
  }

  if (const Line* line = FindKey(parsed.lines, *range, keyName)) {
    // The key keeps its name as the file spells it; the line keeps its break.
    out.append(text.substr(0, line->begin));
    out.append(line->name).append("=").append(newValue);
    out.append(text.substr(line->end));
    return out;
  }

  // A new key goes after the section's last non-blank line, so blank lines
  // that separate it from the next section stay where they are.
  std::size_t anchor = range->header;
  for (std::size_t i = range->first; i < range->last; ++i) {
    if (parsed.lines[i].kind != LineKind::Blank) anchor = i;
  }
  const Line& last = parsed.lines[anchor];
  const std::size_t insertAt = last.next;
  const bool needsBreak = last.end == last.next;
  out.append(text.substr(0, insertAt));
  if (needsBreak) out.append(lineBreak);
  out.append(keyName).append("=").append(newValue).append(lineBreak);
  out.append(text.substr(insertAt));
  return out;
}

}  // namespace settings::profile
