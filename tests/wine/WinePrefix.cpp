#include "WinePrefix.h"

#include <filesystem>

#include "LineClient.h"

namespace fs = std::filesystem;

std::vector<std::string> WineClientCommand() {
  return {KAVRO_RUN_WINE, KAVRO_WINE_PREFIX, KAVRO_WINE_CLIENT};
}

std::vector<std::string> NativeClientCommand() {
  return {KAVRO_NATIVE_CLIENT};
}

bool MapComPort(int port, const std::string& target) {
  const fs::path device =
      fs::path(KAVRO_WINE_PREFIX) / "dosdevices" / ("com" + std::to_string(port));
  std::error_code error;
  fs::remove(device, error);
  fs::create_symlink(target, device, error);
  return !error;
}

std::string MappingsFolder() {
  for (const auto& user :
       fs::directory_iterator(fs::path(KAVRO_WINE_PREFIX) / "drive_c" / "users")) {
    const fs::path roaming = user.path() / "AppData" / "Roaming";
    if (user.path().filename() != "Public" && fs::is_directory(roaming)) {
      return (roaming / "kavro2k").string();
    }
  }
  return {};
}

void WaitForWineToEnd() {
  LineClient({KAVRO_RUN_WINE, KAVRO_WINE_PREFIX, "--wait"}).Stop();
}
