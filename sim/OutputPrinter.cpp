#include "OutputPrinter.h"

#include <cstdio>

namespace kavro::sim {

void PrintOutputLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintComplaint(const std::string& message) {
  std::fprintf(stderr, "kavro-sim: %s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace kavro::sim
