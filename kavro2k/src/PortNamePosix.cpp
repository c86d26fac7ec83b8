#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PortName.h"

namespace kavro::k2k {
namespace {

// A folder in a shared place (the runtime dir, /tmp) is used only if it is
// ours and nobody else can put links in it.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

std::string PortFolder() {
  const char* ports = std::getenv("KAVRO2K_PORTS");
  if (ports != nullptr && *ports != '\0') return ports;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    const std::string folder = std::string(runtime) + "/kavro2k";
    return IsPrivateFolder(folder) ? folder : std::string();
  }
  const std::string folder = "/tmp/kavro2k-" + std::to_string(geteuid());
  return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

std::string PortPath(int number) {
  const std::string folder = PortFolder();
  if (!folder.empty()) {
    const std::string link = folder + "/COM" + std::to_string(number);
    struct stat info {};
    // A dangling link still names the port: its device is gone, not replaced by ttyS.
    if (lstat(link.c_str(), &info) == 0) return link;
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace kavro::k2k
