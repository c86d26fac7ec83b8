#include "common/portnames/PortMappings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/files/LockedTemporary.h"
#include "common/portnames/PathTrust.h"
#include "common/portnames/TrustedFile.h"

namespace kavro::ports {
namespace {

// Far more than 255 mappings need; a larger file is not ours.
constexpr std::size_t kMaxFileSize = 1 << 20;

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
  return SavePrivateFile(path, text.Format().view(), error);
}

bool SavePrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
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
  const bool written = WriteAll(temporary->fd, bytes) && fsync(temporary->fd) == 0;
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

LastingPort LastingPortOf(int number) {
  const LoadedMappings loaded = LoadMappings(MappingsPath());
  if (loaded.state == LoadedMappings::State::Ignored) {
    return {std::nullopt, {}, "the mappings file is not read: " + loaded.problem};
  }
  if (loaded.state != LoadedMappings::State::Read) return {};
  LastingPort port;
  if (const std::string* trace = loaded.text.TraceFile(number)) port.traceFile = *trace;
  const PortMapping* found = loaded.text.Find(number);
  if (found == nullptr) return port;
  PortMapping& mapping = port.mapping.emplace(
      PortMapping{found->number, found->device, found->protocol, found->settings, std::nullopt,
                  found->networkMs, found->tlsCa});
  // Without its key the library keeps the port closed rather than open it in the clear.
  if (found->key) mapping.key.emplace(loaded.othersMayRead ? "" : found->key->view());
  return port;
}

}  // namespace kavro::ports
