#include "common/portnames/TrustedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavro::ports {
namespace {

// Reads what `fd` holds, up to `maxSize` bytes; "" or why it could not.
std::string ReadAll(int fd, std::size_t maxSize, secret::Text& bytes) {
  bytes.Resize(maxSize);
  std::size_t size = 0;
  for (;;) {
    const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot be read: ") + std::strerror(errno);
    size += static_cast<std::size_t>(n);
    if (n == 0 || size == bytes.size()) break;
  }
  bytes.Resize(size);
  return {};
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

TrustedFile ReadTrustedFile(const std::string& path, PathKind kind, std::size_t maxSize) {
  TrustedFile file;
  const auto refuse = [](const std::string& what, const std::string& problem) {
    TrustedFile refused;
    refused.state = TrustedFile::State::Refused;
    refused.problem = what + " " + problem;
    return refused;
  };
  if (path.empty()) return file;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return file;
    const std::string reason =
        errno == ELOOP ? "is a link" : std::string("cannot be read: ") + std::strerror(errno);
    return refuse(path, reason);
  }
  struct stat info {};
  std::string problem =
      fstat(fd, &info) == 0 ? TrustProblem(info, kind) : std::string(std::strerror(errno));
  if (problem.empty() && info.st_size > static_cast<off_t>(maxSize)) problem = "is too large";
  if (problem.empty()) {
    const std::string folder = FolderOf(path);
    if (const std::string folderProblem = TrustProblem(folder, PathKind::Folder);
        !folderProblem.empty()) {
      close(fd);
      return refuse("its folder " + folder, folderProblem);
    }
    problem = ReadAll(fd, maxSize, file.bytes);
  }
  close(fd);
  if (!problem.empty()) return refuse(path, problem);  // what was read is wiped with `file`
  file.state = TrustedFile::State::Read;
  file.othersMayRead = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
  return file;
}

}  // namespace kavro::ports
