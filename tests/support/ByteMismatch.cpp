#include "tests/support/ByteMismatch.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string HexLine(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> other) {
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char cell[8];
    const bool differs = i >= other.size() || other[i] != bytes[i];
    std::snprintf(cell, sizeof cell, "%s%02x%s", i == 0 ? "" : " ", bytes[i], differs ? "*" : "");
    line += cell;
  }
  return line;
}

}  // namespace

std::string ByteMismatch(std::span<const std::uint8_t> actual,
                         std::span<const std::uint8_t> expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return {};
  const auto offset = static_cast<std::size_t>(a - actual.begin());
  return "bytes differ at offset " + std::to_string(offset) + " (actual " +
         std::to_string(actual.size()) + " bytes, expected " + std::to_string(expected.size()) +
         ")\n  actual:   " + HexLine(actual, expected) +
         "\n  expected: " + HexLine(expected, actual);
}
