// The simulator's two outputs: one output line on standard output, one
// complaint on standard error, each flushed at once so a reader sees it
// while the simulator runs.
#pragma once

#include <string>

namespace kavro::sim {

void PrintOutputLine(const std::string& line);
void PrintComplaint(const std::string& message);

}  // namespace kavro::sim
