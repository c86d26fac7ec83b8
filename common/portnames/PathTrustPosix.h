// The trust rule on POSIX, on what lstat or fstat tells of a path.
#pragma once

#include <sys/stat.h>

#include <string>

#include "common/portnames/PathTrust.h"

namespace kavro::ports {

// Why `info` may not be trusted, or "" when it may: it must be a real folder or a regular
// file (not a link), owned by the effective user, and writable by nobody else; a secret
// file readable by nobody else too.
std::string TrustProblem(const struct stat& info, PathKind kind);

}  // namespace kavro::ports
