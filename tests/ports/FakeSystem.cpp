#include "FakeSystem.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavro::test {
namespace {

namespace fs = std::filesystem;

const std::string kUsbHost = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

}  // namespace

FakeSystem::FakeSystem() {
  char pattern[] = "/tmp/kavro-ports-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  fs::create_directories(root_ + "/home");
  fs::create_directories(links());
  chmod(links().c_str(), 0700);

  // Drivers, as sysfs lists them.
  for (const char* driver : {"/sys/bus/usb-serial/drivers/ftdi_sio", "/sys/bus/usb/drivers/cdc_acm",
                             "/sys/bus/pnp/drivers/serial", "/sys/bus/serial-base/drivers/ctrl",
                             "/sys/bus/serial-base/drivers/port"}) {
    fs::create_directories(root_ + driver);
  }

  // A board of the USB modem class: the tty hangs off the interface itself.
  const std::string board = kUsbHost + "/1-3";
  Write(board + "/idVendor", "2341\n");
  Write(board + "/idProduct", "0043\n");
  Write(board + "/manufacturer", "Arduino\n");
  Write(board + "/product", "Uno\n");
  Write(board + "/1-3:1.0/tty/ttyACM0/uevent", "MAJOR=166\nMINOR=0\nDEVNAME=ttyACM0\n");
  Link(board + "/1-3:1.0/tty/ttyACM0/device", "../..");
  Link(board + "/1-3:1.0/driver", "../../../../../../bus/usb/drivers/cdc_acm");
  Link("/sys/class/tty/ttyACM0",
       "../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/tty/ttyACM0");
  Write("/dev/ttyACM0", "", 0666);
  Link("/dev/serial/by-id/usb-Arduino_Uno_7543-if00", "../../ttyACM0");

  // A built-in UART the kernel found, owned by the dialout group, and one it did not find.
  // It hangs off the port and controller devices of the serial-base bus, as since Linux 6.5.
  const std::string uart = "/sys/devices/pnp0/00:01";
  Link(uart + "/driver", "../../../bus/pnp/drivers/serial");
  Link(uart + "/00:01:0/subsystem", "../../../../bus/serial-base");
  Link(uart + "/00:01:0/driver", "../../../../bus/serial-base/drivers/ctrl");
  Link(uart + "/00:01:0/00:01:0.0/subsystem", "../../../../../bus/serial-base");
  Link(uart + "/00:01:0/00:01:0.0/driver", "../../../../../bus/serial-base/drivers/port");
  Write(uart + "/00:01:0/00:01:0.0/tty/ttyS0/type", "4\n");
  Link(uart + "/00:01:0/00:01:0.0/tty/ttyS0/device", "../..");
  Link("/sys/class/tty/ttyS0", "../.." + uart.substr(4) + "/00:01:0/00:01:0.0/tty/ttyS0");
  Write("/dev/ttyS0", "", 0660);
  Write("/sys/devices/platform/serial8250/tty/ttyS1/type", "0\n");
  Link("/sys/devices/platform/serial8250/tty/ttyS1/device", "../..");
  Link("/sys/class/tty/ttyS1", "../../devices/platform/serial8250/tty/ttyS1");
  Write("/dev/ttyS1", "", 0660);

  // A virtual console: no device behind it.
  Write("/sys/devices/virtual/tty/tty0/dev", "4:0\n");
  Link("/sys/class/tty/tty0", "../../devices/virtual/tty/tty0");
  Write("/dev/tty0", "", 0620);

  // A file that is no serial port.
  Write("/dev/notaport", "", 0666);
}

FakeSystem::~FakeSystem() {
  std::error_code error;
  fs::remove_all(root_, error);
}

std::string FakeSystem::ById(const std::string& serial) {
  return "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0";
}

void FakeSystem::PlugAdapter(const std::string& name, const std::string& serial, int socket) {
  const std::string usb = "1-" + std::to_string(socket);
  const std::string device = kUsbHost + "/" + usb;
  Write(device + "/idVendor", "0403\n");
  Write(device + "/idProduct", "6001\n");
  Write(device + "/manufacturer", "FTDI\n");
  Write(device + "/product", "FT232R USB UART\n");
  Write(device + "/serial", serial + "\n");
  const std::string port = device + "/" + usb + ":1.0/" + name;
  Link(port + "/driver", "../../../../../../../bus/usb-serial/drivers/ftdi_sio");
  Write(port + "/tty/" + name + "/uevent", "DEVNAME=" + name + "\n");
  Link(port + "/tty/" + name + "/device", "../../../" + name);
  Link("/sys/class/tty/" + name, "../.." + port.substr(4) + "/tty/" + name);
  Write("/dev/" + name, "", 0666);
  Link(ById(serial), "../../" + name);
  Link("/dev/serial/by-path/pci-0000:00:14.0-usb-0:" + std::to_string(socket) + ":1.0-port0",
       "../../" + name);
}

void FakeSystem::Unplug(const std::string& name, const std::string& serial, int socket) {
  fs::remove_all(root_ + kUsbHost + "/1-" + std::to_string(socket));
  for (const std::string& path :
       {"/sys/class/tty/" + name, "/dev/" + name, ById(serial),
        "/dev/serial/by-path/pci-0000:00:14.0-usb-0:" + std::to_string(socket) + ":1.0-port0"}) {
    fs::remove(root_ + path);
  }
}

void FakeSystem::Write(const std::string& path, const std::string& text, unsigned mode) const {
  const std::string real = path.rfind(root_, 0) == 0 ? path : root_ + path;
  fs::create_directories(fs::path(real).parent_path());
  std::ofstream(real, std::ios::binary | std::ios::trunc) << text;
  chmod(real.c_str(), mode);
}

void FakeSystem::Link(const std::string& path, const std::string& target) const {
  const std::string real = root_ + path;
  fs::create_directories(fs::path(real).parent_path());
  fs::create_symlink(target, real);
}

std::string FakeSystem::Read(const std::string& path) const {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace kavro::test
