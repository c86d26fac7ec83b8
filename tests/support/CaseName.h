// A test name for a table case given by its text: GoogleTest allows only
// letters, digits and '_', so every other character is spelled out. The
// index keeps two cases apart whose text spells the same.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

inline std::string CaseName(std::size_t index, std::string_view text) {
  struct Spelling {
    char character;
    const char* word;
  };
  static constexpr Spelling kSpellings[] = {{' ', "_"},      {'-', "minus"}, {'+', "plus"},
                                            {'$', "dollar"}, {'#', "hash"},  {'*', "star"}};
  std::string name = "c" + std::to_string(index) + "_";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      name += c;
      continue;
    }
    const char* word = nullptr;
    for (const Spelling& s : kSpellings) {
      if (s.character == c) word = s.word;
    }
    if (word == nullptr) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", byte);
      name += hex;
    } else {
      name += word;
    }
  }
  return name;
}
