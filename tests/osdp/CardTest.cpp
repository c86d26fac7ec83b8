// Card numbers from raw reader bits: 26-bit Wiegand and its parity, other lengths, and the
// simulator's way back from a number to bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/osdp/Card.h"

namespace kavro::osdp {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 26 bits as written, '0'/'1', into bytes from the high bit.
Bytes Bits(const std::string& text) {
  // Rounds up to whole bytes: 26 bits give (26 + 7) / 8 = 4 bytes, the last six bits staying zero.
  Bytes out((text.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bit 9, for example, lands in byte 1 under the mask 0x80 >> 1 = 0x40.
    if (text[i] == '1') out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return out;
}

// The bit count is kept apart from the bytes because the last byte may be partly used; digits
// without a value mean the read must be refused.
struct Case {
  const char* name;
  Bytes bytes;
  std::size_t bits;
  std::optional<std::string> digits;
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CardCases : public testing::TestWithParam<Case> {};

TEST_P(CardCases, Digits) {
  const Case& c = GetParam();
  EXPECT_EQ(CardDigits(c.bytes, c.bits), c.digits);
}

// The first parity bit makes the first 13 bits hold an even number of ones, the last bit makes the
// other 13 odd. For wiegand_1_1 that is two ones and one; the 24 bits between read 1 x 65536 + 1 =
// 65537. The raw cases carry no parity and are read as one number, high bit first.
INSTANTIATE_TEST_SUITE_P(
    Reads, CardCases,
    testing::Values(
        // Facility 1, card 1: 00000001 0000000000000001; even parity 1, odd parity 0.
        Case{"wiegand_1_1",
             Bits("1"
                  "00000001"
                  "0000000000000001"
                  "0"),
             26, "65537"},
        Case{"wiegand_zero",
             Bits("0"
                  "000000000000000000000000"
                  "1"),
             26, "0"},
        Case{"wiegand_max",
             Bits("0"
                  "111111111111111111111111"
                  "1"),
             26, "16777215"},
        Case{"wiegand_bad_even",
             Bits("0"
                  "00000001"
                  "0000000000000001"
                  "0"),
             26, std::nullopt},
        Case{"wiegand_bad_odd",
             Bits("1"
                  "00000001"
                  "0000000000000001"
                  "1"),
             26, std::nullopt},
        Case{"raw_32", Bytes{0x00, 0xBC, 0x61, 0x4E}, 32, "12345678"},
        Case{"raw_8", Bytes{0xFF}, 8, "255"}, Case{"raw_odd_bits", Bytes{0xA0}, 3, "5"},  // 101
        Case{"raw_64_max", Bytes(8, 0xFF), 64, "18446744073709551615"},
        // 80 bits of ones: 1208925819614629174706175, 25 digits; the last 20 stay.
        Case{"raw_too_long", Bytes(10, 0xFF), 80, "25819614629174706175"},
        Case{"too_few_bytes", Bytes{0xFF}, 9, std::nullopt},
        Case{"no_bits", Bytes{}, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardToBitsTest, RoundTripsThroughTheReadersFormats) {
  for (const std::string digits :
       {"0", "65537", "16777215", "16777216", "12345678901", "99999999999999999999"}) {
    const CardBits bits = CardToBits(digits);
    // The length test must come first: std::stoull throws on the twenty nines, which do not fit 64
    // bits. 16777215 is the largest 24-bit value, so 16777216 must already come back as not
    // Wiegand.
    EXPECT_EQ(bits.wiegand, digits.size() <= 8 && std::stoull(digits) <= 16777215) << digits;
    EXPECT_EQ(CardDigits(bits.bytes, bits.count), digits);
  }
}

}  // namespace
}  // namespace kavro::osdp
