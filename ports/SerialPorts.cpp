#include "ports/SerialPorts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace kavro::ports {
namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}

// ttyS2 before ttyS10: runs of digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (digitA && digitB) {
      std::size_t endA = i, endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      const std::string numberA = a.substr(i, endA - i), numberB = b.substr(j, endB - j);
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      i = endA;
      j = endB;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

// The first line of a sysfs attribute; "" when there is none.
std::string ReadAttribute(const std::string& folder, const std::string& name) {
  std::ifstream file(folder + "/" + name);
  std::string line;
  std::getline(file, line);
  return Trimmed(line);
}

std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace

SystemTree::SystemTree(std::string root) : root_(std::move(root)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
  std::error_code error;
  if (!root_.empty()) realRoot_ = fs::canonical(root_, error).string();
}

SystemTree SystemTree::FromEnvironment() {
  const char* root = std::getenv("KAVRO2K_SYSROOT");
  return SystemTree(root != nullptr ? root : "");
}

std::string SystemTree::Real(const std::string& path) const {
  return root_ + path;
}

std::string SystemTree::Resolve(const std::string& path) const {
  std::error_code error;
  const std::string real = fs::canonical(Real(path), error).string();
  if (error) return {};
  if (realRoot_.empty()) return real;
  if (real.compare(0, realRoot_.size() + 1, realRoot_ + "/") != 0) return {};
  return real.substr(realRoot_.size());
}

std::vector<SerialPortInfo> SystemTree::SerialPorts() const {
  // Stable names by the device they point at; by-id first, as it follows the
  // adapter from socket to socket.
  std::map<std::string, std::string> stableNames;
  for (const char* folder : {"/dev/serial/by-path", "/dev/serial/by-id"}) {
    for (const fs::path& entry : Entries(Real(folder))) {
      const std::string device = Resolve(std::string(folder) + "/" + entry.filename().string());
      if (!device.empty())
        stableNames[device] = std::string(folder) + "/" + entry.filename().string();
    }
  }

  std::vector<SerialPortInfo> ports;
  for (const fs::path& tty : Entries(Real("/sys/class/tty"))) {
    std::error_code error;
    const fs::path device = fs::canonical(tty / "device", error);
    if (error) continue;                                       // a virtual terminal, not a port
    if (ReadAttribute(tty.string(), "type") == "0") continue;  // no UART at this address

    SerialPortInfo port;
    port.name = tty.filename().string();
    std::string devname = port.name;
    std::ifstream uevent(tty / "uevent");
    for (std::string line; std::getline(uevent, line);) {
      if (line.rfind("DEVNAME=", 0) == 0) devname = Trimmed(line.substr(8));
    }
    port.device = "/dev/" + devname;
    const std::string node = Resolve(port.device);
    if (const auto stable = stableNames.find(node.empty() ? port.device : node);
        stable != stableNames.end()) {
      port.stableName = stable->second;
    }
    // Since Linux 6.5 a UART's tty hangs off port and controller devices of
    // the serial-base bus; the driver that names the hardware sits above them.
    fs::path owner = device;
    while (owner.has_relative_path() &&
           fs::canonical(owner / "subsystem", error).filename() == "serial-base") {
      owner = owner.parent_path();
    }
    std::error_code noDriver;
    const fs::path driver = fs::canonical(owner / "driver", noDriver);
    if (!noDriver) port.driver = driver.filename().string();

    // The USB device is the nearest folder above the port with a vendor id.
    for (fs::path at = device; at.has_relative_path(); at = at.parent_path()) {
      if (!fs::exists(at / "idVendor")) continue;
      const std::string folder = at.string();
      port.usb = UsbDetails{ReadAttribute(folder, "idVendor"), ReadAttribute(folder, "idProduct"),
                            ReadAttribute(folder, "manufacturer"), ReadAttribute(folder, "product"),
                            ReadAttribute(folder, "serial")};
      break;
    }
    ports.push_back(std::move(port));
  }
  std::sort(ports.begin(), ports.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return NaturalLess(a.name, b.name);
  });
  return ports;
}

}  // namespace kavro::ports
