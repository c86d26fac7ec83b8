// A machine of its own for kavro2k-ports: a root folder with the /sys and /dev
// a kernel and udev would make for a USB serial adapter, a USB modem-class
// board and built-in UARTs, and a private configuration folder.
#pragma once

#include <string>

namespace kavro::test {

class FakeSystem {
 public:
  FakeSystem();
  ~FakeSystem();
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;

  // A USB serial adapter (FTDI, serial number `serial`) as /dev/`name`, with
  // its by-id and by-path links.
  void PlugAdapter(const std::string& name, const std::string& serial, int socket);
  // The adapter is gone: its device, its sysfs entry and its links.
  void Unplug(const std::string& name, const std::string& serial, int socket);

  std::string root() const { return root_; }  // the fake / for /sys and /dev
  std::string config() const { return root_ + "/home/.config"; }
  std::string mappings() const { return config() + "/kavro2k/ports"; }
  std::string links() const { return root_ + "/run"; }  // the runtime port folder
  static std::string ById(const std::string& serial);

  void Write(const std::string& path, const std::string& text, unsigned mode = 0644) const;
  void Link(const std::string& path, const std::string& target) const;
  std::string Read(const std::string& path) const;

 private:
  std::string root_;
};

}  // namespace kavro::test
