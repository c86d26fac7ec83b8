// Whether a link COMn of the runtime port folder still leads to the line it was
// made for. A simulator that dies leaves its link behind, and the kernel hands
// its pseudo-terminal's number to the next program that asks for one: the link
// would then lead into that program's terminal (another simulator's line, or a
// person's shell). A pseudo-terminal made after the link is such a stranger.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kavro::ports {

// `line`: what `link` leads to (stat of the link, or fstat of the line opened
// through it). True when it is a pseudo-terminal newer than the link.
bool LinkOutlivedItsLine(const std::string& link, const struct stat& line);

// The link leads to something that exists and is not such a stranger.
bool RuntimeLinkIsLive(const std::string& link);

}  // namespace kavro::ports
