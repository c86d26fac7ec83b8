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

void WaitForWineToEnd() {
  LineClient({KAVRO_RUN_WINE, KAVRO_WINE_PREFIX, "--wait"}).Stop();
}
