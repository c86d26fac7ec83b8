// The far end of a line model for OSDP: each good OSDP packet the panel sends is handed to
// `respond`, whose bytes (none: silence) go back over the line.
#ifndef KAVRO_TESTS_KAVRO2K_OSDP_FAR_END_H
#define KAVRO_TESTS_KAVRO2K_OSDP_FAR_END_H

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "LineModel.h"
#include "common/osdp/Scanner.h"

namespace kavro::test {

class OsdpFarEnd final : public FarEnd {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Respond = std::function<Bytes(const Bytes& packet, Clock::time_point at)>;
  explicit OsdpFarEnd(Respond respond) : respond_(std::move(respond)) {}

  void Hear(std::uint8_t byte, Clock::time_point at, const Answer& answer) override {
    scanner_.Push(std::span(&byte, 1), [&](std::span<const std::uint8_t> packet) {
      answer(respond_(Bytes(packet.begin(), packet.end()), at));
      return false;
    });
  }

 private:
  Respond respond_;
  osdp::Scanner scanner_;
};

}  // namespace kavro::test

#endif
