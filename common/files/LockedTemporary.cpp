#include "common/files/LockedTemporary.h"

#include <stdio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <utility>

#include "common/files/RenameSeam.h"

namespace kavro::files {
namespace {

RenameFunction renameFunction = &::rename;

std::string Prefix(const std::string& name) {
  return "." + name + ".tmp-";
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// ".NAME.tmp-PID-N", and nothing else.
bool IsTemporaryOf(std::string_view entry, const std::string& prefix) {
  if (!entry.starts_with(prefix)) return false;
  entry.remove_prefix(prefix.size());
  const std::size_t dash = entry.find('-');
  return dash != std::string_view::npos && AllDigits(entry.substr(0, dash)) &&
         AllDigits(entry.substr(dash + 1));
}

// Whether `path` still names the file open as `fd`.
bool StillNames(const std::string& path, int fd) {
  struct stat named {
  }, open{};
  return lstat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

}  // namespace

std::optional<LockedTemporary> CreateLockedTemporary(const std::string& folder,
                                                     const std::string& name, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/" + Prefix(name) + std::to_string(getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // Between its creation and this lock, another writer's clean-up may lock and remove it;
    // once locked and still in place, it is ours until closed. Where the file system keeps
    // no locks, no clean-up can lock it either, and it is left alone unlocked.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (StillNames(path, fd)) return LockedTemporary{fd, std::move(path)};
    close(fd);
  }
  errno = EEXIST;
  return std::nullopt;
}

RenameFunction ReplaceRename(RenameFunction rename) {
  return std::exchange(renameFunction, rename);
}

bool RenameOver(const LockedTemporary& temporary, const std::string& target) {
  return renameFunction(temporary.path.c_str(), target.c_str()) == 0;
}

void RemoveAbandonedTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = Prefix(name);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, prefix)) continue;
    const std::string path = folder + "/" + entry->d_name;
    // Write-only files open for writing; neither open changes the file.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNames(path, fd)) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace kavro::files
