#include "common/secret/HexKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kavro::secret::IsHexKey;
using kavro::secret::KeyBytes;
using kavro::secret::ParseHexKey;

constexpr KeyBytes kCounting = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

struct Case {
  std::string name;
  std::string text;
  std::optional<KeyBytes> key;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class HexKeyTest : public testing::TestWithParam<Case> {};

TEST_P(HexKeyTest, ParsesOnlyThirtyTwoHexDigits) {
  const auto key = ParseHexKey(GetParam().text);
  EXPECT_EQ(key ? std::optional(key->bytes()) : std::nullopt, GetParam().key);
  EXPECT_EQ(IsHexKey(GetParam().text), GetParam().key.has_value());
}

const std::string kLower = "00112233445566778899aabbccddeeff";

INSTANTIATE_TEST_SUITE_P(
    Keys, HexKeyTest,
    testing::Values(
        Case{"Lower", kLower, kCounting},
        Case{"Upper", "00112233445566778899AABBCCDDEEFF", kCounting},
        Case{"SpaceAround", " \t" + kLower + "\r\n", kCounting},
        Case{"AllF", std::string(32, 'f'),
             KeyBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                      0xFF, 0xFF, 0xFF}},
        Case{"Empty", "", std::nullopt}, Case{"OnlySpace", "  \n", std::nullopt},
        Case{"ThirtyOneDigits", kLower.substr(1), std::nullopt},
        Case{"ThirtyThreeDigits", kLower + "0", std::nullopt},
        Case{"SpaceInside", kLower.substr(0, 16) + " " + kLower.substr(16), std::nullopt},
        Case{"NotHexAtTheEnd", kLower.substr(0, 31) + "g", std::nullopt},
        Case{"NotHexAtTheStart", "x" + kLower.substr(1), std::nullopt},
        Case{"HexPrefix", "0x" + kLower.substr(2), std::nullopt},
        Case{"NulInside", kLower.substr(0, 10) + std::string(1, '\0') + kLower.substr(11),
             std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
