// The serial ports present on Windows: the COM names of the registry's map of serial
// devices (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, which every serial driver fills in), each
// with what SetupAPI knows of its device (the friendly name the Device Manager shows, the
// maker, a USB adapter's vendor and product). A path is a COM name ("COM3" or
// "\\.\COM3"); there is no tree to read under another root.
#include <windows.h>

#include <setupapi.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/portnames/PortMappings.h"
#include "common/win32/WideText.h"
#include "ports/SerialPorts.h"

namespace kavro::ports {
namespace {

// "COM3" for "COM3", "com3" or "\\.\COM3"; "" for anything else.
std::string ComName(std::string path) {
  if (path.rfind("\\\\.\\", 0) == 0) path.erase(0, 4);
  const std::optional<int> number = ParsePortNumber(path);
  return number && path.size() > 3 ? "COM" + std::to_string(*number) : std::string();
}

// The COM names in SERIALCOMM, by the device each value names (\Device\Serial0).
std::map<std::string, std::string> SerialComm() {
  std::map<std::string, std::string> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    wchar_t data[256];
    DWORD nameLength = 256, dataSize = sizeof data, type = 0;
    const LONG result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataSize);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring com(data, dataSize / sizeof(wchar_t));
    while (!com.empty() && com.back() == L'\0') com.pop_back();
    if (const std::string port = ComName(win32::Utf8(com)); !port.empty()) {
      ports[port] = win32::Utf8(std::wstring(name, nameLength));
    }
  }
  RegCloseKey(key);
  return ports;
}

std::string DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[512];
  DWORD type = 0;
  if (!SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                         reinterpret_cast<BYTE*>(text), sizeof text - 2, nullptr) ||
      (type != REG_SZ && type != REG_MULTI_SZ)) {
    return {};
  }
  text[511] = L'\0';
  return win32::Utf8(text);  // a multi-string's first string
}

// The four hex digits after `tag` ("VID_") in a hardware id, "" when there are none.
std::string HexAfter(const std::string& id, const std::string& tag) {
  const std::size_t at = id.find(tag);
  if (at == std::string::npos || at + tag.size() + 4 > id.size()) return {};
  std::string digits = id.substr(at + tag.size(), 4);
  std::transform(digits.begin(), digits.end(), digits.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return digits;
}

// What SetupAPI knows of each port present, by its COM name (the PortName its driver keeps).
std::map<std::string, SerialPortInfo> DeviceDetails() {
  std::map<std::string, SerialPortInfo> details;
  const GUID ports = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
  const HDEVINFO devices = SetupDiGetClassDevsW(&ports, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return details;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    const HKEY key =
        SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t name[64];
    DWORD size = sizeof name - 2, type = 0;
    const bool named = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                        reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
                       type == REG_SZ;
    RegCloseKey(key);
    if (!named) continue;
    name[size / sizeof(wchar_t)] = L'\0';
    const std::string port = ComName(win32::Utf8(name));
    if (port.empty()) continue;
    SerialPortInfo& info = details[port];
    info.description = DeviceProperty(devices, device, SPDRP_FRIENDLYNAME);
    if (info.description.empty())
      info.description = DeviceProperty(devices, device, SPDRP_DEVICEDESC);
    const std::string hardware = DeviceProperty(devices, device, SPDRP_HARDWAREID);
    if (hardware.rfind("USB\\", 0) == 0 || hardware.rfind("FTDIBUS\\", 0) == 0) {
      info.usb = UsbDetails{HexAfter(hardware, "VID_"), HexAfter(hardware, "PID_"),
                            DeviceProperty(devices, device, SPDRP_MFG), "", ""};
    }
    info.driver = DeviceProperty(devices, device, SPDRP_SERVICE);
  }
  SetupDiDestroyDeviceInfoList(devices);
  return details;
}

}  // namespace

SystemTree::SystemTree(std::string root) : root_(std::move(root)) {}

SystemTree SystemTree::FromEnvironment() {
  return SystemTree("");
}

std::string SystemTree::Real(const std::string& path) const {
  return path;
}

std::string SystemTree::Resolve(const std::string& path) const {
  const std::string port = ComName(path);
  return !port.empty() && SerialComm().count(port) != 0 ? port : std::string();
}

std::vector<SerialPortInfo> SystemTree::SerialPorts() const {
  const std::map<std::string, SerialPortInfo> details = DeviceDetails();
  std::vector<SerialPortInfo> found;
  for (const auto& [port, kernelName] : SerialComm()) {
    SerialPortInfo info;
    if (const auto detail = details.find(port); detail != details.end()) info = detail->second;
    info.name = port;
    info.device = port;
    if (info.driver.empty()) info.driver = kernelName;
    found.push_back(std::move(info));
  }
  std::sort(found.begin(), found.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
    return *ParsePortNumber(a.name) < *ParsePortNumber(b.name);
  });
  return found;
}

}  // namespace kavro::ports
