#include "common/secret/Wipe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

TEST(Wipe, ZerosEveryByte) {
  std::array<std::uint8_t, 16> key;
  key.fill(0xA5);
  kavro::secret::Wipe(key);
  EXPECT_EQ(key, (std::array<std::uint8_t, 16>{}));
  kavro::secret::Wipe(std::span<std::uint8_t>{});
}

TEST(Wipe, ZerosTheTextAndEmptiesIt) {
  std::string text(40, '7');
  const char* bytes = text.data();
  kavro::secret::Wipe(text);
  EXPECT_TRUE(text.empty());
  // The room stays the string's: what it held is zeros now.
  EXPECT_EQ(text.data(), bytes);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], '\0') << i;
}

}  // namespace
