// The CA file a TLS mapping's server is checked against. The library reads its copy (beside
// the mappings) this way at every open, and kavro2k-ports reads the file it is given this
// way before copying it: whoever may change a CA may stand in for the server.
#pragma once

#include <cstddef>
#include <string>

#include "common/portnames/TrustedFile.h"

namespace kavro::ports {

// A CA file is read whole, and is refused when larger.
inline constexpr std::size_t kCaFileLimit = 64 * 1024;

// `path`, read only while it is a regular file (not a link) that only its owner, the
// effective user, may change, in a folder likewise; else Missing or Refused with why.
TrustedFile ReadCaFile(const std::string& path);

}  // namespace kavro::ports
