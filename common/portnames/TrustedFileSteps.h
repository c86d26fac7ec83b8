// The steps of ReadTrustedFile that are the same on every system, for its platform files.
#pragma once

#include <functional>
#include <string>

#include "common/portnames/TrustedFile.h"

namespace kavro::ports {

// `what` ("<path>", "its folder <folder>") refused for `problem`.
TrustedFile RefusedFile(const std::string& what, const std::string& problem);

// The file opened as `path`, of which `problem` is what its own checks found ("" when
// nothing): refused for that, or for its folder, else read by `read` (which says why it
// could not).
TrustedFile TakeCheckedFile(const std::string& path, const std::string& problem,
                            const std::function<std::string(secret::Text&)>& read);

}  // namespace kavro::ports
