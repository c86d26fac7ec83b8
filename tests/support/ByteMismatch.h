// Comparing byte blocks in tests, with both sides printed as hex on a
// mismatch. GoogleTest: EXPECT_EQ(ByteMismatch(actual, expected), "");
// Qt Test: const auto m = ByteMismatch(a, e); QVERIFY2(m.empty(), m.c_str());
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Empty when the two are equal; otherwise the first differing offset, the
// sizes and both sides in hex, differing bytes marked with '*'.
std::string ByteMismatch(std::span<const std::uint8_t> actual,
                         std::span<const std::uint8_t> expected);
