#include "Faults.h"

#include "common/osdp/Check.h"
#include "common/osdp/Packet.h"

namespace kavro::sim {

FaultInjector::FaultInjector(FaultRates rates, std::uint64_t seed) : rates_(rates), random_(seed) {}

// Uniform in [0, 1), spelled out so one seed gives the same faults with every library.
double FaultInjector::Fraction() {
  return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

std::string FaultInjector::Apply(std::vector<std::uint8_t>& bytes) {
  if (!rates_.any() || bytes.empty()) return {};
  // One draw decides which fault, if any, so the three rates add up without overlapping.
  double draw = Fraction();
  if (draw < rates_.drop) {
    bytes.clear();
    return "drop";
  }
  draw -= rates_.drop;
  if (draw < rates_.cut && bytes.size() > 1) {
    const std::size_t keep = 1 + static_cast<std::size_t>(random_() % (bytes.size() - 1));
    const std::string what = "cut " + std::to_string(keep) + "/" + std::to_string(bytes.size());
    bytes.resize(keep);
    return what;
  }
  draw -= rates_.cut;
  if (draw < rates_.corrupt && bytes.size() > 1) {
    // Never the start marker: the host is to see a damaged frame, not silence.
    const std::size_t at = 1 + static_cast<std::size_t>(random_() % (bytes.size() - 1));
    const auto mask = static_cast<std::uint8_t>(1 + random_() % 255);
    bytes[at] ^= mask;
    return "corrupt " + std::to_string(at);
  }
  return {};
}

bool FaultInjector::DamageMac(std::vector<std::uint8_t>& packet) {
  if (rates_.badMac <= 0 || Fraction() >= rates_.badMac) return false;
  const auto parsed = osdp::ParsePacket(packet);
  if (!parsed || !parsed->hasMac() || !parsed->crc) return false;
  const std::size_t at = packet.size() - 2 - osdp::kMacSize + random_() % osdp::kMacSize;
  packet[at] ^= static_cast<std::uint8_t>(1 + random_() % 255);
  const std::uint16_t crc = osdp::Crc16(std::span(packet).first(packet.size() - 2));
  packet[packet.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  packet[packet.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
  return true;
}

}  // namespace kavro::sim
