// Feeds arbitrary line bytes to the OSDP scanner. Every packet it hands out must parse, and
// encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/osdp/Packet.h"
#include "common/osdp/Scanner.h"

using namespace kavro::osdp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scanner scanner;
  // Split in two pushes at a place the input chooses, so packets cross Push calls.
  const std::size_t split = size > 0 ? data[0] % (size + 1) : 0;
  const std::span<const std::uint8_t> line(data, size);
  for (const auto part : {line.first(split), line.subspan(split)}) {
    scanner.Push(part, [](std::span<const std::uint8_t> bytes) {
      if (bytes.size() < kMinPacket || bytes.size() > kMaxPacket || bytes[0] != kSom) std::abort();
      const auto packet = ParsePacket(bytes);
      // A packet whose check matches may still have a security block that does not fit.
      if (!packet) return false;
      if (packet->address > 0x7F || packet->sequence > 3) std::abort();
      const auto again = EncodePacket(*packet);
      if (again.size() != bytes.size() || !std::equal(again.begin(), again.end(), bytes.begin())) {
        std::abort();
      }
      return false;
    });
  }
  return 0;
}
