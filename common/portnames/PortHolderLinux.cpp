// The holders of a device on Linux: every /proc/PID/fd link that ends at it.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/portnames/PortHolder.h"

namespace kavro::ports {
namespace {

namespace fs = std::filesystem;

// The pseudo-terminal number of /dev/pts/N, -1 for any other device.
int PtsIndex(const std::string& device) {
  constexpr std::string_view kPts = "/dev/pts/";
  if (!device.starts_with(kPts)) return -1;
  try {
    return std::stoi(device.substr(kPts.size()));
  } catch (...) {
    return -1;
  }
}

// Whether process `pid` holds the master of pseudo-terminal `index` (its tty-index).
bool HoldsMaster(const fs::path& process, int index) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(process / "fd", error)) {
    if (fs::read_symlink(fd.path(), error) != "/dev/ptmx") continue;
    std::ifstream info(process / "fdinfo" / fd.path().filename());
    std::string line;
    while (std::getline(info, line)) {
      if (line.starts_with("tty-index:") && std::stoi(line.substr(10)) == index) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<PortHolder> FindPortHolder(const std::string& device) {
  std::error_code error;
  const fs::path real = fs::canonical(device, error);
  if (error) return std::nullopt;
  const int index = PtsIndex(real.string());
  const std::string self = std::to_string(getpid());
  for (const auto& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename();
    if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unreadable;  // another user's process: its descriptors are not ours to see
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", unreadable)) {
      std::error_code gone;
      if (fs::read_symlink(fd.path(), gone) != real) continue;
      if (index >= 0 && HoldsMaster(process.path(), index)) break;
      std::ifstream comm(process.path() / "comm");
      std::string name;
      std::getline(comm, name);
      return PortHolder{std::stoi(pid), name};
    }
  }
  return std::nullopt;
}

std::string Describe(const PortHolder& holder) {
  return "process " + std::to_string(holder.pid) + " (" + holder.name + ")";
}

}  // namespace kavro::ports
