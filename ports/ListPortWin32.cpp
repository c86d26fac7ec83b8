// A serial port in the listing on Windows: its COM name, which is the COM number the library
// opens, the name the Device Manager shows, a USB adapter's ids and its driver.
#include "ports/ListPort.h"

namespace kavro::ports {

const std::string_view kWhereTheSystemSaysSo = "the Device Manager shows whether Windows saw it";
const std::string_view kHowToMap = "kavro2k-ports map N rfc2217://HOST:PORT";

void PrintPort(Context& context, const SerialPortInfo& port,
               const std::vector<std::string>& /*comNames*/) {
  std::ostream& out = context.out;
  out << port.name << "\n";
  if (!port.description.empty()) out << "  name         " << port.description << "\n";
  if (port.usb) {
    out << "  USB          " << port.usb->vendorId << ":" << port.usb->productId;
    if (!port.usb->manufacturer.empty()) out << " " << port.usb->manufacturer;
    out << "\n";
  }
  if (!port.driver.empty()) out << "  driver       " << port.driver << "\n";
}

}  // namespace kavro::ports
