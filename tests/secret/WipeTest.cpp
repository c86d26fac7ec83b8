#include "common/secret/Wipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(Wipe, ZerosEveryByte) {
  std::array<std::uint8_t, 16> key;
  key.fill(0xA5);
  kavro::secret::Wipe(key);
  EXPECT_EQ(key, (std::array<std::uint8_t, 16>{}));
  kavro::secret::Wipe(std::span<std::uint8_t>{});
}

}  // namespace
