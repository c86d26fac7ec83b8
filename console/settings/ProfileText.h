// The profile (INI) semantics of the settings file, on the file's bytes.
//
// The semantics are implemented here: the platform's profile functions do not
// exist on Linux, and the file must stay byte-compatible with what they read
// and write on Windows (case-insensitive names, trimmed values, one pair of
// quotes dropped, in-place edits that leave every other line as it was).
// Text is Windows-1252 bytes throughout; nothing here knows a code page
// beyond ASCII.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace settings::profile {

// Size of the buffer the console reads every value into: values are cut at
// one byte less.
inline constexpr std::size_t kValueBufferSize = 2048;

// What the profile read returns for `key` in `section` of the file `text`:
// the value of the first matching key in the first matching section, or
// `defaultValue` (trailing spaces removed) when there is none, with one pair
// of enclosing quotes dropped and cut to fit `bufferSize` with its
// terminating null. Names match without regard to ASCII case or surrounding
// blanks, in the file and in the call; an empty key name finds a line that
// starts with "=". A null `key` lists the section's keys and a null
// `section` lists the section names, each name followed by a null byte; a
// key list matches the section name as given (blanks count) and falls back
// to `defaultValue` as given. Lines before the first header belong to no
// section. Any `bufferSize` is safe, 0 included.
std::string GetString(std::string_view text, std::optional<std::string_view> section,
                      std::optional<std::string_view> key,
                      std::optional<std::string_view> defaultValue, std::size_t bufferSize);

// Every line of a section (keys with their values, bare lines), trimmed,
// each followed by a null byte; empty when the section does not exist. The
// section name matches as given (blanks count), as in a key list.
std::string GetSectionLines(std::string_view text, std::string_view section);

// `text` with `key` in `section` set to `value`: the key's line rewritten
// where it stands, or a new line after the last non-blank line of the
// section, or a new section at the end. Every other line keeps its bytes.
// Names are matched and stored without their surrounding blanks. A line
// break or null byte ends a name or value (nothing after it is written), so
// a value can never add lines of its own.
std::string SetString(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value);

}  // namespace settings::profile
