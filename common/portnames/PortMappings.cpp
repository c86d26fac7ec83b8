#include "common/portnames/PortMappings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/files/LockedTemporary.h"
#include "common/portnames/KeyInput.h"
#include "common/portnames/PathTrust.h"
#include "common/portnames/TrustedFile.h"

namespace kavro::ports {
namespace {

// Far more than 255 mappings need; a larger file is not ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

constexpr std::string_view kHeader =
    "# Lasting COM port mappings of the kavro2k library, kept by kavro2k-ports.\n"
    "# One a line: COMn DEVICE [PROTOCOL [NAME=VALUE ...]]\n";

// "COM3" as "3", any case.
bool DropComPrefix(std::string_view& text) {
  const bool named = text.size() > 3 && (text[0] == 'C' || text[0] == 'c') &&
                     (text[1] == 'O' || text[1] == 'o') && (text[2] == 'M' || text[2] == 'm');
  if (named) text.remove_prefix(3);
  return named;
}

std::optional<int> ParsePortDigits(std::string_view text) {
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
  return c == ' ' || c == '\t' || c == '\r';
}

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

// The mapping on `line`, or the reason it is none.
std::optional<PortMapping> ParseMapping(std::string_view line, std::string& problem) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() < 2) {
    problem = "expected COMn DEVICE";
    return std::nullopt;
  }
  PortMapping mapping;
  const std::string_view port = fields[0];
  std::string_view digits = port;
  const std::optional<int> number = DropComPrefix(digits) ? ParsePortDigits(digits) : std::nullopt;
  if (!number) {
    problem = Quoted(port) + " is not COM1 to COM255";
    return std::nullopt;
  }
  mapping.number = *number;
  if (!IsStorableDevice(fields[1])) {
    problem = Quoted(fields[1]) + " is not an absolute device path";
    return std::nullopt;
  }
  mapping.device = fields[1];
  if (fields.size() > 2) {
    if (!IsProtocolName(fields[2])) {
      problem = Quoted(fields[2]) + " is not a protocol name";
      return std::nullopt;
    }
    mapping.protocol = fields[2];
  }
  for (std::size_t i = 3; i < fields.size(); ++i) {
    if (fields[i].find('=') == std::string_view::npos || fields[i].front() == '=') {
      problem = Quoted(fields[i]) + " is not NAME=VALUE";
      return std::nullopt;
    }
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
  if (!mapping.protocol.empty()) word(mapping.protocol);
  for (const std::string& setting : mapping.settings) word(setting);
  if (mapping.key) word(kKeySetting, mapping.key->view());
  return line;
}

std::string Errno() {
  return std::strerror(errno);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// mkdir -p, new folders private.
bool MakeFolders(const std::string& folder, std::string& error) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + part + ": " + Errno();
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

std::optional<int> ParsePortNumber(std::string_view text) {
  DropComPrefix(text);
  return ParsePortDigits(text);
}

bool IsStorableDevice(std::string_view device) {
  if (device.size() < 2 || device.front() != '/') return false;
  for (char c : device) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return false;
  }
  return true;
}

MappingsText MappingsText::Parse(std::string_view text) {
  MappingsText result;
  std::vector<bool> seen(kLastPort + 1, false);
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    Line entry{secret::Text(line), std::nullopt};
    const std::vector<std::string_view> fields = Fields(line);
    if (!fields.empty() && fields.front().front() != '#') {
      std::string problem;
      entry.mapping = ParseMapping(line, problem);
      if (entry.mapping && seen[entry.mapping->number]) {
        problem = "COM" + std::to_string(entry.mapping->number) + " is mapped above already";
      }
      if (!problem.empty()) {
        result.problems_.push_back("line " + std::to_string(lineNumber) + ": " + problem);
      }
      if (entry.mapping) seen[entry.mapping->number] = true;
    }
    result.lines_.push_back(std::move(entry));
  }
  return result;
}

secret::Text MappingsText::Format() const {
  secret::Text text;
  std::size_t size = 0;
  for (const Line& line : lines_) size += line.text.size() + 1;
  text.Reserve(size);
  for (const Line& line : lines_) {
    text.Append(line.text.view());
    text.Append('\n');
  }
  return text;
}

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

const PortMapping* MappingsText::Find(int number) const {
  for (const Line& line : lines_) {
    if (line.mapping && line.mapping->number == number) return &*line.mapping;
  }
  return nullptr;
}

std::optional<PortMapping> MappingsText::Set(PortMapping mapping) {
  // A new file starts by telling its format.
  if (lines_.empty()) {
    for (std::size_t at = 0; at < kHeader.size();) {
      const std::size_t end = kHeader.find('\n', at);
      lines_.push_back(Line{secret::Text(kHeader.substr(at, end - at)), std::nullopt});
      at = end + 1;
    }
  }
  std::size_t at = 0;
  while (at < lines_.size() &&
         !(lines_[at].mapping && lines_[at].mapping->number == mapping.number)) {
    ++at;
  }
  std::optional<PortMapping> replaced;
  if (at < lines_.size()) replaced = std::move(lines_[at].mapping);
  // Every line of the number goes (it may be mapped twice); the new one takes the first's place.
  Remove(mapping.number);
  secret::Text line = FormatMapping(mapping);
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines_.size())),
                Line{std::move(line), std::move(mapping)});
  return replaced;
}

bool MappingsText::Remove(int number) {
  return std::erase_if(lines_, [number](const Line& line) {
           return line.mapping && line.mapping->number == number;
         }) > 0;
}

std::string MappingsPath() {
  // Relative XDG paths are to be ignored, as the base directory rules say.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::string(config) + "/kavro2k/ports";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    return std::string(home) + "/.config/kavro2k/ports";
  }
  return {};
}

LoadedMappings LoadMappings(const std::string& path) {
  LoadedMappings loaded;
  const TrustedFile file = ReadTrustedFile(path, PathKind::File, kMaxFileSize);
  if (file.state == TrustedFile::State::Refused) {
    loaded.state = LoadedMappings::State::Ignored;
    loaded.problem = file.problem;
  } else if (file.state == TrustedFile::State::Read) {
    loaded.state = LoadedMappings::State::Read;
    loaded.text = MappingsText::Parse(file.bytes.view());
    loaded.othersMayRead = file.othersMayRead;
  }
  return loaded;
}

bool SaveMappings(const std::string& path, const MappingsText& text, std::string& error) {
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder, error)) return false;
  if (const std::string problem = TrustProblem(folder, PathKind::Folder); !problem.empty()) {
    error = folder + " " + problem;
    return false;
  }
  // Temporary files of writers that died on the way go first.
  const std::string name = path.substr(path.rfind('/') + 1);
  kavro::files::RemoveAbandonedTemporaries(folder, name);
  const auto temporary = kavro::files::CreateLockedTemporary(folder, name, 0600);
  if (!temporary) {
    error = "cannot write in " + folder + ": " + Errno();
    return false;
  }
  const bool written = WriteAll(temporary->fd, text.Format().view()) && fsync(temporary->fd) == 0;
  const int writeErrno = errno;
  // Closed after the rename: until then the lock tells other writers it is not abandoned.
  const bool renamed = written && kavro::files::RenameOver(*temporary, path);
  if (!renamed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : writeErrno);
    unlink(temporary->path.c_str());
  }
  close(temporary->fd);
  if (!renamed) return false;
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    fsync(folderFd);  // the rename is done; this only hastens it to the disk
    close(folderFd);
  }
  return true;
}

std::optional<PortMapping> LastingMapping(int number) {
  const LoadedMappings loaded = LoadMappings(MappingsPath());
  if (loaded.state != LoadedMappings::State::Read) return std::nullopt;
  const PortMapping* found = loaded.text.Find(number);
  if (found == nullptr) return std::nullopt;
  PortMapping mapping{found->number, found->device, found->protocol, found->settings, {}};
  // Without its key the library keeps the port closed rather than open it in the clear.
  if (found->key) mapping.key.emplace(loaded.othersMayRead ? "" : found->key->view());
  return mapping;
}

}  // namespace kavro::ports
