// kavro2k-ports map N DEVICE: a COM number mapped to a local serial device, by its stable
// name where it has one.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "ports/MapOptions.h"
#include "ports/MappingDescription.h"
#include "ports/SerialPorts.h"

namespace kavro::ports {

// Checks the number, the path and the device before the mappings are read, so a refused request
// leaves the file untouched. The success line and the notes come only after the new mapping has
// been written.
int MapDevice(Context& context, MapRequest request) {
  const std::optional<int> port = context.PortNumber(request.number);
  if (!port) return kExitUsage;
  const std::string& device = request.target;
  // "ttyUSB0" becomes "/dev/ttyUSB0". An empty target stays empty, and is tested first because
  // front() needs a character.
  const std::string path = device.empty() || device.front() == '/' ? device : "/dev/" + device;
  if (!IsStorableDevice(path)) {
    return context.UsageError("'" + device +
                              "' cannot be mapped: give a device path without spaces.");
  }
  const SystemTree& tree = context.setting.tree;
  struct stat info {};
  // lstat asks only whether the name itself exists. A link to an unplugged device passes here and
  // gets the other message below.
  if (lstat(tree.Real(path).c_str(), &info) != 0) {
    context.err << kName << path << ": no such device (kavro2k-ports lists the ports present).\n";
    return kExitNoSuchDevice;
  }
  const std::string node = context.DeviceOf(path);
  // This stat also refills `info` with the device itself, which the S_ISCHR test below relies on.
  if (node.empty() || stat(tree.Real(node).c_str(), &info) != 0) {
    context.err << kName << path << " names a device that is not present (unplugged?).\n";
    return kExitNoSuchDevice;
  }
  const std::vector<SerialPortInfo> ports = tree.SerialPorts();
  // Compared by resolved device, so a stable name or another link finds the same listed port.
  const auto listed = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& port) {
    return context.DeviceOf(port.device) == node;
  });
  // A character device the listing does not know, such as a pseudo-terminal, is still accepted.
  if (listed == ports.end() && !S_ISCHR(info.st_mode)) {
    context.err << kName << path << " is not a serial port.\n";
    return kExitNoSuchDevice;
  }

  // A stable name as given, else the device's own, else a link as given (a
  // udev rule's name), else the device node.
  std::string stored = node;
  // rfind from position 0 tests the beginning only. Given /dev/ttyUSB0, a listed port with a
  // stable name is stored under that name, so the mapping follows the adapter when the node's
  // number changes.
  if (path.rfind("/dev/serial/", 0) == 0) {
    stored = path;
  } else if (listed != ports.end() && !listed->stableName.empty()) {
    stored = listed->stableName;
  } else if (path != node) {
    stored = path;
  }

  std::optional<MappingsText> text = context.ReadMappings();
  if (!text) return kExitMappingsUnusable;
  const WireProtocol protocol = request.protocol;
  PortMapping mapping{*port, stored, protocol, {}, std::move(request.key), std::nullopt, ""};
  const std::string shown = ProtocolText(mapping);
  // `shown` and `keyed` are taken before Set, because the mapping is moved into it.
  const bool keyed = mapping.key.has_value();
  const std::optional<PortMapping> old = text->Set(std::move(mapping));
  if (!context.WriteMappings(*text)) return kExitMappingsUnusable;

  std::ostream& out = context.out;
  out << ComName(*port) << " -> " << stored;
  if (stored != node) out << " (now " << node << ")";
  if (protocol != WireProtocol::Kavro) out << " (" << shown << ")";
  if (old && old->device != stored) out << "; it was " << old->device;
  out << "\n";
  PrintDropped(out, old, protocol, keyed);
  if (const std::string access = context.AccessOf(node); access != "yes") {
    // Drops the "no: " that AccessOf puts before its reason. The mapping is kept all the same.
    out << "note: you may not open " << node << " yet: " << access.substr(4) << "\n";
  }
  PrintRuntimeLinkFirst(context, *port);
  for (const PortMapping& other : text->Mappings()) {
    // The list already holds the new mapping, so its own number is passed over.
    if (other.number != *port && context.DeviceOf(other.device) == node) {
      out << "note: " << ComName(other.number) << " is mapped to the same device\n";
    }
  }
  // A listed USB port stored under its bare node is the case where replugging matters.
  if (stored == node && listed != ports.end() && listed->usb) {
    out << "note: " << node << " has no stable name; after replugging it may be another adapter\n";
  }
  return kExitOk;
}

}  // namespace kavro::ports
