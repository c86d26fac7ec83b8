// kavro2k-ports list: the serial ports present, the lasting mappings and the runtime links.
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "common/portnames/NetworkEndpoint.h"
#include "ports/Commands.h"
#include "ports/MappingDescription.h"
#include "ports/SerialPorts.h"

namespace kavro::ports {
namespace {

using MappingList = std::vector<std::reference_wrapper<const PortMapping>>;

// A port no COM number ends at gets the command that would map it, with the stable name where
// there is one. Details the system did not give are left out, but access is shown each time.
void PrintPort(Context& context, const SerialPortInfo& port,
               const std::vector<std::string>& comNames) {
  std::ostream& out = context.out;
  std::string names;
  for (const std::string& name : comNames) names += (names.empty() ? "" : ", ") + name;
  const std::string& stable = port.stableName.empty() ? port.device : port.stableName;
  out << port.device << "\n  COM port     "
      << (names.empty() ? "none (kavro2k-ports map N " + stable + ")" : names) << "\n";
  if (!port.stableName.empty()) out << "  stable name  " << port.stableName << "\n";
  if (port.usb) {
    const UsbDetails& usb = *port.usb;
    out << "  USB          " << usb.vendorId << ":" << usb.productId;
    if (!usb.manufacturer.empty()) out << " " << usb.manufacturer;
    if (!usb.product.empty()) out << " " << usb.product;
    if (!usb.serialNumber.empty()) out << ", serial number " << usb.serialNumber;
    out << "\n";
  }
  if (!port.driver.empty()) out << "  driver       " << port.driver << "\n";
  out << "  access       " << context.AccessOf(port.device) << "\n";
}

// False when a mapping names a device that is not present.
bool PrintMappings(Context& context, const MappingList& mappings) {
  std::ostream& out = context.out;
  if (!mappings.empty()) out << "Lasting mappings (" << context.setting.mappingsPath << "):\n";
  bool allPresent = true;
  for (const PortMapping& mapping : mappings) {
    out << ComName(mapping.number) << "  " << mapping.device;
    if (mapping.protocol != WireProtocol::Kavro) out << " (" << ProtocolOf(context, mapping) << ")";
    // A network endpoint is not looked up in the system tree, so it does not count as gone.
    if (NamesNetworkEndpoint(mapping.device)) {
      out << "  " << NetworkText(mapping);
    } else if (const std::string device = context.DeviceOf(mapping.device); device.empty()) {
      // Only this case makes the result false, which List turns into its exit code.
      out << "  gone: not present (unplugged?); the mapping is kept";
      allPresent = false;
    } else if (device != mapping.device) {
      // The arrow appears only when the name leads elsewhere, as a stable name does to its device
      // node.
      out << "  -> " << device;
    }
    if (const std::string link = context.RuntimeLink(mapping.number); !link.empty()) {
      out << "  (the runtime link " << link << " comes first)";
    }
    out << "\n";
  }
  return allPresent;
}

}  // namespace

// Mappings that cannot be used do not stop the listing: ports and runtime links are still shown,
// and only the exit code tells. The names for each device are gathered first, because a port is
// printed together with all that end at it.
int List(Context& context, Arguments args) {
  if (args.size() > 1) return context.UsageError("wrong number of arguments for list.");
  const std::vector<SerialPortInfo> ports = context.setting.tree.SerialPorts();
  const std::optional<MappingsText> text = context.ReadMappings();
  // The list refers to the mappings and does not copy them, so `text` must live as long as it
  // does.
  const MappingList mappings = text ? text->Mappings() : MappingList();
  int code = text ? kExitOk : kExitMappingsUnusable;

  // The COM numbers that end at each device, the runtime links first as the library takes them.
  std::map<std::string, std::vector<std::string>> comNames;
  std::vector<std::pair<int, std::string>> links;
  for (int number = kFirstPort; number <= kLastPort; ++number) {
    const std::string link = context.RuntimeLink(number);
    if (link.empty()) continue;
    links.emplace_back(number, link);
    // Grouped by the resolved device, so that a link and a mapping written differently meet under
    // one key. A link whose target is gone falls under the empty key.
    comNames[context.LinkDevice(link)].push_back(ComName(number) + " (runtime link)");
  }
  for (const PortMapping& mapping : mappings) {
    // No local port can be the end of a network endpoint.
    if (NamesNetworkEndpoint(mapping.device)) continue;
    std::string name = ComName(mapping.number);
    // The mapping is still listed at its device, but marked, since the runtime link of the same
    // number is taken first.
    if (!context.RuntimeLink(mapping.number).empty()) {
      name += " (not while its runtime link exists)";
    }
    comNames[context.DeviceOf(mapping.device)].push_back(name);
  }

  std::ostream& out = context.out;
  if (ports.empty()) {
    out << "No serial ports found: plug the adapter in (journalctl -k tells whether the system "
           "saw it).\n";
  } else {
    out << "Serial ports:\n";
  }
  for (const SerialPortInfo& port : ports) {
    const std::string node = context.DeviceOf(port.device);
    // A port that does not resolve must not look up the empty key, or it would be shown with the
    // COM numbers of every link and mapping that is gone.
    PrintPort(context, port, node.empty() ? std::vector<std::string>() : comNames[node]);
  }

  // When the mappings could not be read nothing is said of their number, as ReadMappings has
  // already told why.
  if (text) {
    out << "\n";
    if (mappings.empty()) out << "No lasting mappings: kavro2k-ports map N DEVICE makes one.\n";
  }
  // PrintMappings stands first so that it prints whatever the code is. Only kExitOk is replaced:
  // unusable mappings keep their own code.
  if (!PrintMappings(context, mappings) && code == kExitOk) code = kExitMappingGone;

  if (text && !text->Traces().empty()) {
    out << "\nLasting traces, recorded whenever the library opens the port:\n";
    for (const PortTrace& trace : text->Traces()) {
      out << ComName(trace.number) << "  traced to " << trace.file << "\n";
    }
  }

  // Only adds a message; the exit code stays as it is.
  CheckKeyFile(context);

  if (!links.empty()) {
    out << "\nRuntime links (" << context.setting.runtimeFolder << "), taken first:\n";
  }
  for (const auto& [number, link] : links) {
    const std::string device = context.LinkDevice(link);
    // A runtime link that is gone is shown but, unlike a lasting mapping, does not change the exit
    // code.
    out << ComName(number) << "  -> " << (device.empty() ? "(gone)" : device) << "\n";
  }
  return code;
}

}  // namespace kavro::ports
