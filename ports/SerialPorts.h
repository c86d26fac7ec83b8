// The serial ports present, as sysfs and /dev describe them. Every path given
// or returned is a system path (/dev/ttyUSB0); a SystemTree reads them under a
// root folder, so that tests can build a machine of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavro::ports {

struct UsbDetails {
  std::string vendorId, productId;  // four hex digits each
  std::string manufacturer, product, serialNumber;
};

struct SerialPortInfo {
  std::string name;         // ttyUSB0
  std::string device;       // /dev/ttyUSB0
  std::string stableName;   // under /dev/serial/by-id, else by-path; "" when none
  std::string driver;       // ftdi_sio, cp210x, cdc_acm, serial
  std::string description;  // Windows: the name the Device Manager shows
  std::optional<UsbDetails> usb;
};

class SystemTree {
 public:
  explicit SystemTree(std::string root);
  // Under $KAVRO2K_SYSROOT when set, else the machine's own /sys and /dev.
  static SystemTree FromEnvironment();

  // Where a system path lies in this tree.
  std::string Real(const std::string& path) const;
  // The system path `path` ends at once its links are followed; "" when it
  // does not exist (or leaves the tree).
  std::string Resolve(const std::string& path) const;

  // The ports present, in name order (ttyS2 before ttyS10). Entries of sysfs
  // without a device (virtual consoles) and UARTs the kernel did not find
  // (type 0) are left out.
  std::vector<SerialPortInfo> SerialPorts() const;

 private:
  std::string root_;
  std::string realRoot_;
};

}  // namespace kavro::ports
