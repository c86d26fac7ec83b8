// Whether a user may open a serial device for reading and writing, and if not
// why, in words that tell them what to do (on Debian, join the dialout group). The library
// says it when a device does not open; kavro2k-ports when it maps one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kavro::ports {

// POSIX's user and group numbers (uid_t, gid_t); Windows has none of them, and no
// identity a device's access depends on.
using UserId = unsigned int;
using GroupId = unsigned int;

struct Identity {
  UserId uid = 0;
  std::vector<GroupId> groups;  // the primary group and the supplementary ones
  static Identity Current();    // this process's effective identity
};

// "" when `identity` may open the device `info` (stat of the device) for
// reading and writing; else why not.
std::string AccessProblem(const struct stat& info, const Identity& identity);

}  // namespace kavro::ports
