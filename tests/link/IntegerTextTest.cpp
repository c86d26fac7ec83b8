/*
 * Checks ParseInteger against a table that pairs a text with the value expected from it, where
 * nullopt means the text is refused. One parameterised test runs once per row, and CaseName builds
 * the row's test name from its index and text.
 */
#include "console/link/IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "tests/support/CaseName.h"

namespace {

struct Case {
  std::string text;
  std::optional<std::int32_t> value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case
// to be used in failure messages.
void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ParseIntegerTest : public testing::TestWithParam<Case> {};

// Comparing optionals keeps a refusal apart from a parsed zero: "-0" must give 0, while "-" must
// give nullopt.
TEST_P(ParseIntegerTest, ConvertsAsTheFrameworkDoes) {
  EXPECT_EQ(ParseInteger(GetParam().text), GetParam().value);
}

constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
constexpr auto kMax = std::numeric_limits<std::int32_t>::max();

// The two bases part at the top of the range: 2147483648 is refused in decimal, but $80000000 is
// taken as a 32-bit pattern and gives kMin.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseIntegerTest,
    testing::Values(
        // decimal
        Case{"0", 0}, Case{"255", 255}, Case{"007", 7}, Case{"-0", 0}, Case{"+12", 12},
        Case{"-12", -12}, Case{"   42", 42}, Case{" -3", -3},
        // the signed 32-bit range
        Case{"2147483647", kMax}, Case{"2147483648", std::nullopt}, Case{"-2147483648", kMin},
        Case{"-2147483649", std::nullopt}, Case{"99999999999999999999", std::nullopt},
        Case{"0000000000002147483647", kMax},
        // hexadecimal: 32 bits, read as signed
        Case{"$FF", 255}, Case{"$ff", 255}, Case{"0x1F", 31}, Case{"0X1f", 31}, Case{"-$10", -16},
        Case{"+0x10", 16}, Case{" $7FFFFFFF", kMax}, Case{"$80000000", kMin}, Case{"$FFFFFFFF", -1},
        Case{"$000000001", 1}, Case{"$100000000", std::nullopt}, Case{"$", std::nullopt},
        Case{"0x", std::nullopt}, Case{"$G", std::nullopt}, Case{"0x-1", std::nullopt},
        // not a number, or something after it
        Case{"", std::nullopt}, Case{" ", std::nullopt}, Case{"-", std::nullopt},
        Case{"+", std::nullopt}, Case{"+-1", std::nullopt}, Case{"12 ", std::nullopt},
        Case{"1 2", std::nullopt}, Case{"12a", std::nullopt}, Case{"a", std::nullopt},
        Case{"\t1", std::nullopt}, Case{"- 1", std::nullopt}, Case{"1.0", std::nullopt},
        Case{"1e3", std::nullopt}, Case{std::string("1\0", 2), std::nullopt},
        Case{"(fijo)", std::nullopt}, Case{"\xB9", std::nullopt}),
    [](const testing::TestParamInfo<Case>& info) { return CaseName(info.index, info.param.text); });

}  // namespace
