#include <gtest/gtest.h>

#include "Faults.h"
#include "common/protocol/Frame.h"

namespace kavro::sim {
namespace {

std::vector<std::uint8_t> Ack() {
  const auto reply =
      protocol::MakeReply(protocol::MakeRequest(1, 8, {}, true), protocol::ReplyKind::Ack);
  std::array<std::uint8_t, protocol::kMaxFrame> out{};
  const std::size_t size = protocol::EncodeFrame(reply, out);
  return {out.begin(), out.begin() + size};
}

std::vector<std::string> FaultsOf(FaultRates rates, std::uint64_t seed, int count) {
  FaultInjector faults(rates, seed);
  std::vector<std::string> done;
  for (int i = 0; i < count; ++i) {
    auto bytes = Ack();
    done.push_back(faults.Apply(bytes));
  }
  return done;
}

TEST(Faults, SameSeedSameFaults) {
  const FaultRates rates{0.1, 0.1, 0.1};
  EXPECT_EQ(FaultsOf(rates, 7, 500), FaultsOf(rates, 7, 500));
  EXPECT_NE(FaultsOf(rates, 7, 500), FaultsOf(rates, 8, 500));
}

TEST(Faults, NoRatesNoFaults) {
  for (const auto& done : FaultsOf({}, 1, 100)) EXPECT_EQ(done, "");
}

// Whatever a fault does, the host never decodes a good frame from it.
TEST(Faults, DamagedReplyNeverDecodes) {
  for (const FaultRates rates : {FaultRates{1, 0, 0}, FaultRates{0, 1, 0}, FaultRates{0, 0, 1}}) {
    FaultInjector faults(rates, 3);
    for (int i = 0; i < 300; ++i) {
      auto bytes = Ack();
      const std::string done = faults.Apply(bytes);
      ASSERT_FALSE(done.empty());
      if (!bytes.empty()) {
        EXPECT_EQ(bytes[0], protocol::kStartMarker) << done;
      }
      protocol::FrameDecoder decoder;
      for (std::uint8_t b : bytes) {
        ASSERT_NE(decoder.Push(b), protocol::FrameDecoder::Result::Complete) << done;
      }
    }
  }
}

TEST(Faults, RatesAreRoughlyKept) {
  int drops = 0, cuts = 0, corrupts = 0;
  for (const auto& done : FaultsOf({0.05, 0.03, 0.02}, 11, 10000)) {
    drops += done == "drop";
    cuts += done.starts_with("cut");
    corrupts += done.starts_with("corrupt");
  }
  EXPECT_NEAR(corrupts, 500, 120);
  EXPECT_NEAR(cuts, 300, 100);
  EXPECT_NEAR(drops, 200, 80);
}

}  // namespace
}  // namespace kavro::sim
