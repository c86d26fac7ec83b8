/*
 * Judges a path by a single lstat record: the path form fetches it, and the other tests kind,
 * owner and mode bits in turn, returning the first failure.
 */
#include "common/portnames/PathTrustPosix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavro::ports {

std::string TrustProblem(const struct stat& info, PathKind kind) {
  if (kind == PathKind::Folder && !S_ISDIR(info.st_mode)) return "is not a folder";
  if (kind != PathKind::Folder && !S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_uid != geteuid()) return "belongs to someone else";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "may be written by others";
  if (kind == PathKind::SecretFile && (info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    return "may be read by others";
  }
  return {};
}

std::string TrustProblem(const std::string& path, PathKind kind) {
  struct stat info {};
  // With stat a link would pass on its target's owner and mode; lstat describes the link itself,
  // which then fails the kind test.
  if (lstat(path.c_str(), &info) != 0) return std::strerror(errno);
  return TrustProblem(info, kind);
}

std::string MakePrivateCommand(const std::string& path) {
  return "chmod 600 " + path;
}

}  // namespace kavro::ports
