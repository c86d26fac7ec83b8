#include "PortLink.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/portnames/PathTrust.h"
#include "common/portnames/RuntimeLink.h"

namespace kavro::sim {

namespace {

std::string Errno() {
  return std::strerror(errno);
}

std::string ReadLink(const std::string& link) {
  char buffer[4096];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Holds an flock on the folder while links are published in it, so that a private name
// found there under the lock belongs to a simulator that died before its rename.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

std::string FolderOf(const std::string& link) {
  const std::size_t slash = link.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : link.substr(0, slash);
}

// Removes the private names ("COMn.new.PID") of `link` that dead simulators left.
void RemoveAbandonedNames(const std::string& link) {
  const std::string folder = FolderOf(link);
  const std::string prefix = link.substr(link.rfind('/') + 1) + ".new.";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(prefix) && name.size() > prefix.size() &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos) {
      unlink((folder + "/" + entry->d_name).c_str());
    }
  }
  closedir(dir);
}

}  // namespace

bool PreparePortFolder(const std::string& folder, std::string& error) {
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot create " + part + ": " + Errno();
      return false;
    }
    if (slash == std::string::npos) break;
  }
  if (const std::string problem = ports::TrustProblem(folder, ports::PathKind::Folder);
      !problem.empty()) {
    error = folder + " " + problem;
    return false;
  }
  return true;
}

bool PublishPort(const std::string& link, const std::string& target, bool replace,
                 std::string& error) {
  // One simulator at a time looks at the link and replaces it.
  const FolderLock lock(FolderOf(link));
  struct stat info {};
  if (lstat(link.c_str(), &info) == 0) {
    if (!S_ISLNK(info.st_mode)) {
      error = link + " exists and is not a link";
      return false;
    }
    const std::string old = ReadLink(link);
    if (!replace && old != target && ports::RuntimeLinkIsLive(link)) {
      error = link + " already points at " + old + " (another simulator?); --replace takes it over";
      return false;
    }
  }
  // A link under a private name renamed over the old one: the library never sees a gap.
  RemoveAbandonedNames(link);
  const std::string temporary = link + ".new." + std::to_string(getpid());
  if (symlink(target.c_str(), temporary.c_str()) != 0) {
    error = "cannot create " + temporary + ": " + Errno();
    return false;
  }
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    error = "cannot publish " + link + ": " + Errno();
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void WithdrawPort(const std::string& link, const std::string& target) {
  if (!target.empty() && ReadLink(link) == target) unlink(link.c_str());
}

}  // namespace kavro::sim
