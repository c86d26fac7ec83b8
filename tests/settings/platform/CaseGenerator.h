// A seeded generator of profile-cases scripts: nasty but plausible settings
// files (headers with blanks, odd keys and values, quotes, null bytes, every
// kind of line end) and the reads and writes a program makes on them (any
// buffer size from 1 to 2048, key and section lists, writes followed by
// reads). The same seed always gives the same script.
#pragma once

#include <cstdint>
#include <string>

namespace profile_compare {

// `count` cases, each on its own file and introduced by a comment line
// "# case N" that may name tags (see DIFFERENCES.md) after a colon.
std::string GenerateScript(std::uint64_t seed, int count);

}  // namespace profile_compare
