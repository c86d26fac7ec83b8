// The two single-value operations on the settings file. Each opens the file,
// does its one read or write and closes it again; nothing is cached.
#pragma once

#include <string>

#include "console/settings/IniWriteError.h"

namespace settings {

// The value of `key` in `section` of the file dir + base + ".ini", trimmed,
// without one pair of enclosing quotes, cut at 2047 bytes; "ERROR" when the
// file, the section or the key is missing (or the file cannot be read).
std::string Le_Ini(const std::string& dir, const std::string& base, const std::string& section,
                   const std::string& key);

// Writes `value` under `section` and `key` of the same file, creating the
// file, the section or the key as needed; the file is on disk when this
// returns. Throws IniWriteError when the write is refused, and also when the
// file exists but cannot be read, rather than replace it with one value.
void Grava_Ini(const std::string& dir, const std::string& base, const std::string& section,
               const std::string& key, const std::string& value);

}  // namespace settings
