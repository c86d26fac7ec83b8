// Whether a folder or file may be trusted to name the serial ports the library
// opens (whoever can change it can point a COM number at another device), or to
// hold a secret (whoever can read it knows the secret). The rules are the system's
// own: the mode bits on POSIX (PathTrustPosix.h), the access list on Windows
// (PathTrustWin32.h).
#pragma once

#include <string>

namespace kavro::ports {

enum class PathKind {
  Folder,
  File,
  SecretFile,  // a file that others may not read either
};

// Why the path may not be trusted, or "" when it may: a real folder or a regular file (not
// a link), the user's own, that nobody else may change; a secret file that nobody else may
// read either. A path that cannot be read gives the reason.
std::string TrustProblem(const std::string& path, PathKind kind);

// The command that makes the file `path` its user's alone, as advice to print
// ("chmod 600 PATH").
std::string MakePrivateCommand(const std::string& path);

}  // namespace kavro::ports
