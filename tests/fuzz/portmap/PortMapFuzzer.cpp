// The mappings file is the user's to edit: any bytes. Every mapping read is
// well-formed, and a change written back loses no other line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/portnames/NetworkEndpoint.h"
#include "common/portnames/PortMappings.h"

using kavro::ports::MappingsText;
using kavro::ports::PortMapping;
using kavro::ports::WireProtocol;

// A device path, or a server endpoint with its options in range.
bool StorableTarget(const PortMapping& mapping) {
  // A plain device path must carry neither of the server options, the allowance and the CA name.
  if (!kavro::ports::NamesNetworkEndpoint(mapping.device)) {
    return kavro::ports::IsStorableDevice(mapping.device) && !mapping.networkMs &&
           mapping.tlsCa.empty();
  }
  std::string problem;
  const auto endpoint = kavro::ports::ParseNetworkEndpoint(mapping.device, problem);
  // Formatting the parsed endpoint must give the stored text exactly, so a mapping holds one
  // spelling of each server. An absent allowance counts as 0, which is within range.
  return endpoint && kavro::ports::FormatNetworkEndpoint(*endpoint) == mapping.device &&
         mapping.networkMs.value_or(0) >= 0 &&
         mapping.networkMs.value_or(0) <= kavro::ports::kMaxNetworkMs &&
         (mapping.tlsCa.empty() || kavro::ports::IsStorableCaName(mapping.tlsCa));
}

// One text goes through every step, so each edit lands on what the input and the earlier edits
// left there.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  MappingsText text = MappingsText::Parse(bytes);
  for (const PortMapping& mapping : text.Mappings()) {
    if (mapping.number < kavro::ports::kFirstPort || mapping.number > kavro::ports::kLastPort ||
        !StorableTarget(mapping)) {
      __builtin_trap();
    }
  }
  // The input itself may differ from what Format writes, so the test is that a second pass through
  // Parse and Format changes nothing.
  const kavro::secret::Text written = text.Format();
  if (MappingsText::Parse(written.view()).Format().view() != written.view()) __builtin_trap();

  // The input may already map port 7, so this covers both adding a mapping and replacing one.
  text.Set(PortMapping{7, "/dev/ttyUSB0", {}, {}, {}, {}, {}});
  if (!text.Find(7) || text.Find(7)->device != "/dev/ttyUSB0") __builtin_trap();
  const MappingsText reread = MappingsText::Parse(text.Format().view());
  // Comparing counts after a write and a read shows whether the edit cost another mapping its
  // line.
  if (reread.Mappings().size() != text.Mappings().size()) __builtin_trap();
  text.Remove(7);
  // No mapping for 7 may be found now, even if the input named that port more than once.
  if (text.Find(7)) __builtin_trap();
  // This mapping also fills the protocol, allowance and CA name, which the device path above left
  // empty, and each must survive the round trip.
  text.Set(PortMapping{8, "rfc2217://[::1]:4001", WireProtocol::Osdp, {}, {}, 40, "COM8-ca.pem"});
  const MappingsText withServer = MappingsText::Parse(text.Format().view());
  const PortMapping* back = withServer.Find(8);
  if (back == nullptr || back->device != "rfc2217://[::1]:4001" || back->networkMs != 40 ||
      back->tlsCa != "COM8-ca.pem" || back->protocol != WireProtocol::Osdp) {
    __builtin_trap();
  }
  // A trace line set beside any text reads back, and the mappings stay as they were.
  text.SetTrace(kavro::ports::PortTrace{8, "/tmp/com8.pcapng"});
  // The count is compared with the text in memory, so a trace line read as a mapping, or one that
  // hides a mapping, would show.
  const MappingsText withTrace = MappingsText::Parse(text.Format().view());
  const std::string* trace = withTrace.TraceFile(8);
  if (trace == nullptr || *trace != "/tmp/com8.pcapng" ||
      withTrace.Mappings().size() != text.Mappings().size()) {
    __builtin_trap();
  }
  // These are the traces read from the input as well as the one just set; their file names must
  // meet the same rule as device paths.
  for (const kavro::ports::PortTrace& each : text.Traces()) {
    if (each.number < kavro::ports::kFirstPort || each.number > kavro::ports::kLastPort ||
        !kavro::ports::IsStorableDevice(each.file)) {
      __builtin_trap();
    }
  }
  return 0;
}
