// The script format of the profile cases, shared by our replay
// (profile-cases) and the platform's (profile-cases-win.exe): one operation
// a line, fields separated by TAB, bytes escaped as below.
//
// Field escapes: \t \n \r \\ \xNN, \s a space, \e nothing, \{N*c} c
// repeated N times; a field that is exactly \N is a null argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace profile_script {

using Field = std::optional<std::string>;

std::string Unescape(const std::string& text);

// The fields of one script line, unescaped.
std::vector<Field> SplitFields(const std::string& line);

// Field `index` of a line, which must be there and not null (else
// std::invalid_argument), or may be missing (then null).
std::string Needed(const std::vector<Field>& fields, std::size_t index);
Field Optional(const std::vector<Field>& fields, std::size_t index);

// Bytes outside 0x20-0x7E as \xNN (\r \n \t by name); a run of 32 or more
// equal bytes as \{N*c}.
std::string Show(std::string_view bytes);

// "= N |bytes|", the result line of a read.
std::string ReadResult(std::size_t count, std::string_view shown);

// The result line of a dump: "= N bytes", then one "| line|" row per line.
std::string DumpResult(std::string_view bytes);

}  // namespace profile_script
