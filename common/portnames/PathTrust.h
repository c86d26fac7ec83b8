// Whether a folder or file may be trusted to name the serial ports the library
// opens (whoever can change it can point a COM number at another device), or to
// hold a secret (whoever can read it knows the secret).
#pragma once

#include <sys/stat.h>

#include <string>

namespace kavro::ports {

enum class PathKind {
  Folder,
  File,
  SecretFile,  // a file that others may not read either
};

// Why `info` (from lstat or fstat) may not be trusted, or "" when it may: it
// must be a real folder or a regular file (not a link), owned by the effective
// user, and writable by nobody else; a secret file readable by nobody else too.
std::string TrustProblem(const struct stat& info, PathKind kind);

// The same for the path itself (not followed if it is a link); a path that
// cannot be read gives the reason.
std::string TrustProblem(const std::string& path, PathKind kind);

}  // namespace kavro::ports
