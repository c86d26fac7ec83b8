#include "common/portnames/RuntimeLink.h"

#include <sys/sysmacros.h>

#include <ctime>

namespace kavro::ports {
namespace {

// The kernel's numbers for the slave side of pseudo-terminals.
constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

bool IsPseudoTerminal(const struct stat& info) {
  return S_ISCHR(info.st_mode) && major(info.st_rdev) >= kFirstPtySlaveMajor &&
         major(info.st_rdev) <= kLastPtySlaveMajor;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

bool LinkOutlivedItsLine(const std::string& link, const struct stat& line) {
  struct stat self {};
  if (!IsPseudoTerminal(line) || lstat(link.c_str(), &self) != 0 || !S_ISLNK(self.st_mode)) {
    return false;
  }
  timespec made = self.st_mtim;
  // A folder whose times are kept in whole seconds (or coarser) rounds the link's time down,
  // before the line it was made for: give it the next two seconds.
  if (made.tv_nsec == 0) made.tv_sec += 2;
  return Later(line.st_ctim, made);
}

bool RuntimeLinkIsLive(const std::string& link) {
  struct stat line {};
  return stat(link.c_str(), &line) == 0 && !LinkOutlivedItsLine(link, line);
}

}  // namespace kavro::ports
