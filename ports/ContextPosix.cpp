// Where runtime links and devices end, and who may open them, on POSIX.
#include <sys/stat.h>

#include <filesystem>

#include "ports/Context.h"

namespace kavro::ports {

std::string Context::RuntimeLink(int number) const {
  if (setting.runtimeFolder.empty()) return {};
  const std::string link = setting.runtimeFolder + "/" + ComName(number);
  struct stat info {};
  // lstat looks at the link itself, so a link whose target is gone still counts as there.
  return lstat(link.c_str(), &info) == 0 ? link : std::string();
}

std::string Context::LinkDevice(const std::string& link) const {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return {};
  if (target.is_absolute()) return DeviceOf(target.string());
  // A relative target counts from the link's own folder: /run/k/COM3 pointing to ../pts/4 becomes
  // /run/pts/4 before it is resolved.
  return DeviceOf((std::filesystem::path(link).parent_path() / target).lexically_normal().string());
}

std::string Context::AccessOf(const std::string& node) const {
  struct stat info {};
  if (stat(setting.tree.Real(node).c_str(), &info) != 0) return "no: " + node + " is not there";
  const std::string problem = AccessProblem(info, setting.identity);
  // MapDevice compares with exactly "yes" and cuts four characters off any other answer, so both
  // forms must stay as they are.
  return problem.empty() ? "yes" : "no: " + problem;
}

}  // namespace kavro::ports
