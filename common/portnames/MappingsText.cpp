// The mappings file's text: its lines read and written back, with no file system in it, so
// that the library reads it on Windows too.
#include <algorithm>
#include <cctype>

#include "common/portnames/NetworkEndpoint.h"
#include "common/portnames/PortMappings.h"
#include "common/portnames/Quoted.h"

namespace kavro::ports {
namespace {

// Must end with a newline: AddHeaderIfEmpty cuts it at each one and steps past it, and would start
// over from the beginning if the last were missing.
constexpr std::string_view kHeader =
    "# Lasting COM port mappings of the kavro2k library, kept by kavro2k-ports.\n"
    "# One a line: COMn DEVICE [PROTOCOL [NAME=VALUE ...]]\n"
    "# or COMn rfc2217://HOST:PORT|tcp://HOST:PORT [network-ms=MS] [tls-ca=FILE] [PROTOCOL ...]\n"
    "# or COMn trace FILE\n";

// "COM3" as "3", any case.
bool DropComPrefix(std::string_view& text) {
  // Something must follow the prefix, so a bare "COM" is left whole and then fails as a number.
  const bool named = text.size() > 3 && (text[0] == 'C' || text[0] == 'c') &&
                     (text[1] == 'O' || text[1] == 'o') && (text[2] == 'M' || text[2] == 'm');
  if (named) text.remove_prefix(3);
  return named;
}

std::optional<int> ParsePortDigits(std::string_view text) {
  // Three digits at most keep the number far from overflow. Leading zeros pass, so "003" is 3. The
  // range check also lets callers use the number as an index into tables of kLastPort + 1 entries.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < kFirstPort || number > kLastPort) return std::nullopt;
  return number;
}

bool IsSpace(char c) {
  // A carriage return counts as space, so a line ending in CR LF gives the same fields as one
  // ending in LF.
  return c == ' ' || c == '\t' || c == '\r';
}

// The fields are views into `line` and last only as long as its text. Runs of spaces give no empty
// fields, and a blank line gives none at all.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsSpace(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

bool IsProtocolName(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// A network mapping's network-ms= and tls-ca=, from fields[next] on; `next` moves past them.
bool ParseNetworkOptions(const std::vector<std::string_view>& fields, std::size_t& next,
                         PortMapping& mapping, std::string& problem) {
  // The two options may come in either order, each once. The first field that is neither ends the
  // loop with true and is left for ParseMapping to read as the protocol. A repeated option ends it
  // the same way, and is then refused there because '=' cannot stand in a protocol name.
  for (; next < fields.size(); ++next) {
    const std::string_view field = fields[next];
    if (field.starts_with(kNetworkMsSetting) && !mapping.networkMs) {
      const std::string_view digits = field.substr(kNetworkMsSetting.size());
      int ms = 0;
      // At most four digits, so `ms` stays below 10000 while it is built and cannot overflow
      // before the range check.
      bool valid = !digits.empty() && digits.size() <= 4;
      for (char c : digits) {
        valid = valid && c >= '0' && c <= '9';
        if (valid) ms = ms * 10 + (c - '0');
      }
      if (!valid || ms > kMaxNetworkMs) {
        problem = "'" + std::string(field) + "': network-ms must be 0 to " +
                  std::to_string(kMaxNetworkMs);
        return false;
      }
      mapping.networkMs = ms;
    } else if (field.starts_with(kTlsCaSetting) && mapping.tlsCa.empty()) {
      const std::string_view name = field.substr(kTlsCaSetting.size());
      if (!IsStorableCaName(name)) {
        problem = "'" + std::string(field) + "': tls-ca must name a file in the mappings folder";
        return false;
      }
      mapping.tlsCa = name;
    } else {
      return true;
    }
  }
  return true;
}

// COMn of a line's first field; nullopt with `problem` set when it is none.
std::optional<int> LinePort(std::string_view port, std::string& problem) {
  std::string_view digits = port;
  // The prefix is required here, unlike in ParsePortNumber: a line starting with "3" is refused,
  // one starting with "com3" is taken.
  const std::optional<int> number = DropComPrefix(digits) ? ParsePortDigits(digits) : std::nullopt;
  if (!number) problem = Quoted(port) + " is not COM1 to COM255";
  return number;
}

// The trace line `fields` (COMn trace FILE), or the reason it is none.
std::optional<PortTrace> ParseTrace(const std::vector<std::string_view>& fields,
                                    std::string& problem) {
  const std::optional<int> number = LinePort(fields[0], problem);
  if (!number) return std::nullopt;
  // Exactly three fields, so a path with a space in it, which Fields has split, is refused and not
  // cut short.
  if (fields.size() != 3 || !IsStorableTraceFile(fields[2])) {
    problem = "expected COMn trace FILE, FILE an absolute path without spaces";
    return std::nullopt;
  }
  return PortTrace{*number, std::string(fields[2])};
}

// The mapping on `line`, or the reason it is none.
std::optional<PortMapping> ParseMapping(const std::vector<std::string_view>& fields,
                                        std::string& problem) {
  if (fields.size() < 2) {
    problem = "expected COMn DEVICE";
    return std::nullopt;
  }
  PortMapping mapping;
  const std::optional<int> number = LinePort(fields[0], problem);
  if (!number) return std::nullopt;
  mapping.number = *number;
  // The first field not yet read. ParseNetworkOptions moves it past the network options; for a
  // local device it stays at 2.
  std::size_t next = 2;
  if (NamesNetworkEndpoint(fields[1])) {
    const auto endpoint = ParseNetworkEndpoint(fields[1], problem);
    if (!endpoint) return std::nullopt;
    // Stored as FormatNetworkEndpoint writes it, not as typed, so the device text comes from the
    // parsed endpoint.
    mapping.device = FormatNetworkEndpoint(*endpoint);
    if (!ParseNetworkOptions(fields, next, mapping, problem)) return std::nullopt;
  } else if (!IsStorableDevice(fields[1])) {
    problem = Quoted(fields[1]) + " is not an absolute device path";
    return std::nullopt;
  } else {
    mapping.device = fields[1];
  }
  if (fields.size() > next) {
    // The field after the device and network options has to be the protocol, even when settings
    // follow: "COM3 /dev/ttyS0 a=1" is refused because "a=1" is no protocol name.
    if (!IsProtocolName(fields[next])) {
      problem = Quoted(fields[next]) + " is not a protocol name";
      return std::nullopt;
    }
    const std::optional<WireProtocol> protocol = ParseProtocolName(fields[next]);
    if (!protocol) {
      problem = Quoted(fields[next]) + " is not a protocol of the library (osdp, kavro)";
      return std::nullopt;
    }
    mapping.protocol = *protocol;
  }
  // Starts after the protocol. Without one, `next` is already at the end and the loop does not
  // run.
  for (std::size_t i = next + 1; i < fields.size(); ++i) {
    if (fields[i].find('=') == std::string_view::npos || fields[i].front() == '=') {
      problem = Quoted(fields[i]) + " is not NAME=VALUE";
      return std::nullopt;
    }
    // The key is held apart from the other settings, so code that walks `settings` does not come
    // across it.
    if (fields[i].starts_with(kKeySetting)) {
      mapping.key.emplace(fields[i].substr(kKeySetting.size()));
    } else {
      mapping.settings.emplace_back(fields[i]);
    }
  }
  return mapping;
}

secret::Text FormatMapping(const PortMapping& mapping) {
  secret::Text line("COM" + std::to_string(mapping.number) + " " + mapping.device);
  const auto word = [&line](std::string_view first, std::string_view rest = {}) {
    line.Append(' ');
    line.Append(first);
    line.Append(rest);
  };
  // Network options go before the protocol, because ParseMapping looks for them only there.
  if (mapping.networkMs) word(kNetworkMsSetting, std::to_string(*mapping.networkMs));
  if (!mapping.tlsCa.empty()) word(kTlsCaSetting, mapping.tlsCa);
  // The library's own protocol goes without saying, unless settings follow it.
  if (mapping.protocol != WireProtocol::Kavro || !mapping.settings.empty()) {
    word(ProtocolName(mapping.protocol));
  }
  for (const std::string& setting : mapping.settings) word(setting);
  if (mapping.key) word(kKeySetting, mapping.key->view());
  return line;
}

secret::Text FormatTrace(const PortTrace& trace) {
  return secret::Text("COM" + std::to_string(trace.number) + " " + std::string(kTraceWord) + " " +
                      trace.file);
}

}  // namespace

// Takes "3" as well as "COM3", since it does not matter here whether a prefix was dropped.
std::optional<int> ParsePortNumber(std::string_view text) {
  DropComPrefix(text);
  return ParsePortDigits(text);
}

bool IsStorableDevice(std::string_view device) {
  // Absolute on POSIX, or on Windows from a drive (a trace file there: C:\traces\com3).
  const bool drive = device.size() > 3 && std::isalpha(static_cast<unsigned char>(device[0])) &&
                     device[1] == ':' && (device[2] == '\\' || device[2] == '/');
  if (device.size() < 2 || (device.front() != '/' && !drive)) return false;
  for (char c : device) {
    // Spaces and control characters would split the field or the line when the file is read again.
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and being
    // refused.
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return false;
  }
  return true;
}

bool IsStorableTraceFile(std::string_view file) {
  const bool fromDrive =
      file.size() > 3 &&
      ((file[0] >= 'A' && file[0] <= 'Z') || (file[0] >= 'a' && file[0] <= 'z')) &&
      file[1] == ':' && file[2] == '\\';
  // POSIX paths, and drive paths written with a forward slash, are judged by IsStorableDevice.
  if (!fromDrive) return IsStorableDevice(file);
  return std::ranges::none_of(
      file, [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
}

bool IsStorableCaName(std::string_view name) {
  // Slashes, backslashes and colons are not among the characters allowed below, so a name cannot
  // lead into another folder. The leading dot rule also shuts out hidden files.
  if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
  return std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

// Every line is kept with its text, including comments, blank lines and lines that do not parse,
// so Format can write them back unchanged. A line that parses also carries a mapping or a trace,
// never both. Problems are collected with their line numbers, counted from 1, and do not stop the
// reading.
MappingsText MappingsText::Parse(std::string_view text) {
  MappingsText result;
  std::vector<bool> seen(kLastPort + 1, false);
  std::vector<bool> traced(kLastPort + 1, false);
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A newline at the very end leaves nothing to read, so it does not add an empty last line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    Line entry{secret::Text(line), std::nullopt, std::nullopt};
    const std::vector<std::string_view> fields = Fields(line);
    std::string problem;
    // An empty list is tested first, because front() needs an element. Fields are never empty
    // themselves, so their first character can be read.
    const bool comment = fields.empty() || fields.front().front() == '#';
    if (!comment && fields.size() >= 2 && fields[1] == kTraceWord) {
      entry.trace = ParseTrace(fields, problem);
      // Mappings and traces are counted apart, so one port may have a line of each. A repeated one
      // is reported but keeps its parsed value; the lookups below pass over it by taking the
      // first.
      if (entry.trace && traced[entry.trace->number]) {
        problem = "COM" + std::to_string(entry.trace->number) + " is traced above already";
      }
      if (entry.trace) traced[entry.trace->number] = true;
    } else if (!comment) {
      entry.mapping = ParseMapping(fields, problem);
      if (entry.mapping && seen[entry.mapping->number]) {
        problem = "COM" + std::to_string(entry.mapping->number) + " is mapped above already";
      }
      if (entry.mapping) seen[entry.mapping->number] = true;
    }
    if (!problem.empty()) {
      result.problems_.push_back("line " + std::to_string(lineNumber) + ": " + problem);
    }
    result.lines_.push_back(std::move(entry));
  }
  return result;
}

secret::Text MappingsText::Format() const {
  secret::Text text;
  std::size_t size = 0;
  // One more for each line's newline makes the reserved size exact, so the text, which may hold
  // keys, need not move as it grows. A last line read without a newline gains one.
  for (const Line& line : lines_) size += line.text.size() + 1;
  text.Reserve(size);
  for (const Line& line : lines_) {
    text.Append(line.text.view());
    text.Append('\n');
  }
  return text;
}

// The references point into `lines_`, so they must not be used after a call that changes it. Where
// a port is mapped twice, the first line counts, as in Find.
std::vector<std::reference_wrapper<const PortMapping>> MappingsText::Mappings() const {
  std::vector<std::reference_wrapper<const PortMapping>> mappings;
  std::vector<bool> seen(kLastPort + 1, false);
  for (const Line& line : lines_) {
    if (!line.mapping || seen[line.mapping->number]) continue;
    seen[line.mapping->number] = true;
    mappings.push_back(std::cref(*line.mapping));
  }
  return mappings;
}

// The pointer leads into `lines_` and is good only until the next change to it; nullptr means no
// line maps the port.
const PortMapping* MappingsText::Find(int number) const {
  for (const Line& line : lines_) {
    if (line.mapping && line.mapping->number == number) return &*line.mapping;
  }
  return nullptr;
}

void MappingsText::AddHeaderIfEmpty() {
  // Any line at all, even a comment, counts as content, so the header goes only into a text with
  // no lines.
  if (!lines_.empty()) return;
  for (std::size_t at = 0; at < kHeader.size();) {
    const std::size_t end = kHeader.find('\n', at);
    lines_.push_back(Line{secret::Text(kHeader.substr(at, end - at)), std::nullopt, std::nullopt});
    at = end + 1;
  }
}

std::optional<PortMapping> MappingsText::Set(PortMapping mapping) {
  AddHeaderIfEmpty();
  std::size_t at = 0;
  while (at < lines_.size() &&
         !(lines_[at].mapping && lines_[at].mapping->number == mapping.number)) {
    ++at;
  }
  std::optional<PortMapping> replaced;
  // Moving the mapping out leaves the optional filled and its number readable, so Remove still
  // finds this line.
  if (at < lines_.size()) replaced = std::move(lines_[at].mapping);
  // Every line of the number goes (it may be mapped twice); the new one takes the first's place.
  Remove(mapping.number);
  // Formatted before `mapping` is moved into the line below.
  secret::Text line = FormatMapping(mapping);
  // The first match was at `at` and others could only come later, so removing them leaves the
  // index right. With lines #, COM3, COM4, COM3, setting COM3 gives at = 1, two lines remain, and
  // the new one goes between them. A port not found leaves `at` at the end, so its line is
  // appended.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines_.size())),
                Line{std::move(line), std::move(mapping), std::nullopt});
  return replaced;
}

// Goes by the parsed mapping, so a trace of the same port stays, as does a line that did not
// parse.
bool MappingsText::Remove(int number) {
  return std::erase_if(lines_, [number](const Line& line) {
           return line.mapping && line.mapping->number == number;
         }) > 0;
}

// Like Find, gives the first match as a pointer into `lines_` that the next change may invalidate.
const std::string* MappingsText::TraceFile(int number) const {
  for (const Line& line : lines_) {
    if (line.trace && line.trace->number == number) return &line.trace->file;
  }
  return nullptr;
}

// Returns copies, unlike Mappings, so the result stays good after later changes.
std::vector<PortTrace> MappingsText::Traces() const {
  std::vector<PortTrace> traces;
  std::vector<bool> seen(kLastPort + 1, false);
  for (const Line& line : lines_) {
    if (!line.trace || seen[line.trace->number]) continue;
    seen[line.trace->number] = true;
    traces.push_back(*line.trace);
  }
  return traces;
}

std::optional<std::string> MappingsText::SetTrace(PortTrace trace) {
  AddHeaderIfEmpty();
  const auto first = std::find_if(lines_.begin(), lines_.end(), [&](const Line& line) {
    return line.trace && line.trace->number == trace.number;
  });
  // Kept as an index because RemoveTrace erases from `lines_` and makes the iterator `first`
  // unusable. As in Set, the new line takes the first old one's place or goes to the end.
  const std::size_t at = static_cast<std::size_t>(first - lines_.begin());
  std::optional<std::string> replaced;
  // Copied out before RemoveTrace destroys the line; stays nullopt when the port was not traced.
  if (first != lines_.end()) replaced = first->trace->file;
  RemoveTrace(trace.number);
  secret::Text line = FormatTrace(trace);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines_.size())),
                Line{std::move(line), std::nullopt, std::move(trace)});
  return replaced;
}

// True when at least one line went. The port's mapping is untouched, so tracing can end without
// unmapping it.
bool MappingsText::RemoveTrace(int number) {
  return std::erase_if(lines_, [number](const Line& line) {
           return line.trace && line.trace->number == number;
         }) > 0;
}

}  // namespace kavro::ports
