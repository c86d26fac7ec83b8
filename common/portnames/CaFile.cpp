/*
 * Reads a CA file through ReadTrustedFile, capped at kCaFileLimit.
 */
#include "common/portnames/CaFile.h"

namespace kavro::ports {

TrustedFile ReadCaFile(const std::string& path) {
  return ReadTrustedFile(path, PathKind::File, kCaFileLimit);
}

}  // namespace kavro::ports
