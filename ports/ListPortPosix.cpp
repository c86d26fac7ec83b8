// A serial port in the listing on POSIX: its device, the COM numbers that end at it, its
// stable name, its USB adapter and driver, and whether the user may open it.
#include "ports/ListPort.h"

namespace kavro::ports {

const std::string_view kWhereTheSystemSaysSo = "journalctl -k tells whether the system saw it";
const std::string_view kHowToMap = "kavro2k-ports map N DEVICE";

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

}  // namespace kavro::ports
