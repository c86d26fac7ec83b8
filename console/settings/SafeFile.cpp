#include "console/settings/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/files/LockedTemporary.h"
#include "console/settings/IniWriteError.h"

namespace settings {
namespace {

constexpr int kMaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the file that really holds the settings (which
// need not exist yet). nullopt for a loop of links or an unreadable link.
std::optional<std::string> ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    current = target.front() == '/' ? target : FolderOf(current) + "/" + target;
  }
  return std::nullopt;
}

// Root may write anything, so access() alone would let us overwrite a file
// or fill a folder that the operator made read-only. A read-only file is one
// without any write permission bit, like the read-only attribute on Windows,
// and it is refused for every user.
bool MayWrite(const std::string& path, mode_t mode, int accessMode) {
  return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && access(path.c_str(), accessMode) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // the rename is done; this only hastens its way to the disk
  close(fd);
}

}  // namespace

std::optional<std::string> ReadFileBytes(const std::string& path, int& error) {
  error = 0;
  // Non-blocking, so that a FIFO in the file's place cannot hang the read;
  // anything but a regular file reads as unreadable.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[16384];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
  const auto target = ResolveLinks(path);
  if (!target) throw IniWriteError(path);
  const std::string folder = FolderOf(*target);

  struct stat folderStat {};
  if (stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) ||
      !MayWrite(folder, folderStat.st_mode, W_OK | X_OK)) {
    throw IniWriteError(path);
  }
  struct stat fileStat {};
  const bool exists = stat(target->c_str(), &fileStat) == 0;
  if (!exists && errno != ENOENT) throw IniWriteError(path);
  if (exists && (!S_ISREG(fileStat.st_mode) || !MayWrite(*target, fileStat.st_mode, W_OK))) {
    throw IniWriteError(path);
  }

  // Temporary files of writers that died on the way go first.
  kavro::files::RemoveAbandonedTemporaries(folder, NameOf(*target));
  const auto temporary = kavro::files::CreateLockedTemporary(folder, NameOf(*target), 0666);
  if (!temporary) throw IniWriteError(path);
  const int fd = temporary->fd;
  bool ok = true;
  if (exists) {
    // The owner first: changing it may clear the set-id bits that chmod sets.
    if (fchown(fd, fileStat.st_uid, fileStat.st_gid) != 0) {
      // Only root may give a file away; otherwise the new file is ours.
    }
    ok = fchmod(fd, fileStat.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  // Closed after the rename: until then the lock tells other writers it is not abandoned.
  ok = ok && kavro::files::RenameOver(*temporary, *target);
  if (!ok) unlink(temporary->path.c_str());
  close(fd);
  if (!ok) throw IniWriteError(path);
  SyncFolder(folder);
}

}  // namespace settings
