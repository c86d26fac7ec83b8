// Line noise on the simulator's replies, repeatable from a seed: a reply may get one byte
// flipped, be cut short, or not be sent at all.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kavro::sim {

struct FaultRates {
  double corrupt = 0, cut = 0, drop = 0;  // fractions 0..1 of replies
  double badMac = 0;  // fraction of secured OSDP replies whose MAC is damaged, check kept good
  bool any() const { return corrupt > 0 || cut > 0 || drop > 0; }
};

class FaultInjector {
 public:
  FaultInjector(FaultRates rates, std::uint64_t seed);

  // Applies at most one fault to the encoded reply; returns what was done ("" for nothing,
  // else "drop", "cut 3/7", "corrupt 5") so the simulator can print it.
  std::string Apply(std::vector<std::uint8_t>& bytes);
  // With the badMac rate: changes one byte of the MAC of a secured OSDP packet and makes its
  // CRC good again, so only the MAC check can catch it. True when it did.
  bool DamageMac(std::vector<std::uint8_t>& packet);

 private:
  double Fraction();

  FaultRates rates_;
  std::mt19937_64 random_;
};

}  // namespace kavro::sim
