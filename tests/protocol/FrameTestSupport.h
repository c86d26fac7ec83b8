#ifndef KAVRO_TESTS_PROTOCOL_FRAME_TEST_SUPPORT_H
#define KAVRO_TESTS_PROTOCOL_FRAME_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Bytes as "A5 01 00 ..." so that a mismatch shows both sides.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", b);
    text += cell;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

#endif
