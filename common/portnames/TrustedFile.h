// Reading a small file that decides what the library does (the port mappings) or holds a
// secret (a secure channel key): it is read only while it and its folder may be trusted.
#pragma once

#include <cstddef>
#include <string>

#include "common/portnames/PathTrust.h"
#include "common/secret/Text.h"

namespace kavro::ports {

struct TrustedFile {
  enum class State { Missing, Read, Refused };
  State state = State::Missing;
  // Why it was refused: "<path> may be read by others", "its folder <folder> ...".
  std::string problem;
  secret::Text bytes;          // the file may hold a key
  bool othersMayRead = false;  // a File (not a SecretFile) that others may read
};

// The folder holding `path`: "/" for a file at the root ("C:\\" on Windows), "." for a
// bare name.
std::string FolderOf(const std::string& path);

// Opens `path` without following a link and checks what was opened, so it cannot be
// swapped between the check and the read; `kind` is File or SecretFile. A file larger
// than `maxSize` is refused.
TrustedFile ReadTrustedFile(const std::string& path, PathKind kind, std::size_t maxSize);

}  // namespace kavro::ports
