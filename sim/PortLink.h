// The folder of port links the library resolves COMn through (ports/PortFolder.h), and one
// link in it.
#pragma once

#include <string>

namespace kavro::sim {

// Creates the folder (and missing parents) with mode 0700. An existing folder must be ours
// and writable by nobody else, or the links in it could be swapped under the library.
bool PreparePortFolder(const std::string& folder, std::string& error);

// Points folder/COMn at target. A link already there that points at something that
// exists is refused unless replace is set; a stale one is replaced.
bool PublishPort(const std::string& link, const std::string& target, bool replace,
                 std::string& error);

// Removes the link only while it still points at target.
void WithdrawPort(const std::string& link, const std::string& target);

}  // namespace kavro::sim
