#include "PortLink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ports/PathTrust.h"
#include "ports/RuntimeLink.h"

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
  const std::string temporary = link + ".new." + std::to_string(getpid());
  unlink(temporary.c_str());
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
