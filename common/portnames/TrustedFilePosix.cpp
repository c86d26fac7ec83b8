/*
 * Opens the file once and does the rest through that descriptor: fstat feeds the trust and size
 * checks, and TakeCheckedFile then checks the folder and calls back into ReadAll. An absent file
 * gives Missing, other failures Refused.
 */
#include "common/portnames/TrustedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/portnames/PathTrustPosix.h"
#include "common/portnames/TrustedFileSteps.h"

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
    // A read may return less than asked, so the loop runs until end of file or a full buffer.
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
  if (path.empty()) return {};
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; O_NOFOLLOW makes
  // a link fail with ELOOP.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    const std::string reason =
        errno == ELOOP ? "is a link" : std::string("cannot be read: ") + std::strerror(errno);
    return RefusedFile(path, reason);
  }
  struct stat info {};
  std::string problem =
      fstat(fd, &info) == 0 ? TrustProblem(info, kind) : std::string(std::strerror(errno));
  if (problem.empty() && info.st_size > static_cast<off_t>(maxSize)) problem = "is too large";
  TrustedFile file = TakeCheckedFile(
      path, problem, [&](secret::Text& bytes) { return ReadAll(fd, maxSize, bytes); });
  close(fd);
  // After a failed fstat `info` is still all zero, so this is false.
  file.othersMayRead = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
  return file;
}

}  // namespace kavro::ports
