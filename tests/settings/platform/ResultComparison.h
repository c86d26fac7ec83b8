// Compares what our replay and the platform's replay printed for the same
// generated script. A difference is known when its case carries a tag (from
// the generator, or from the operation itself) that DIFFERENCES.md lists as
// "- `tag`"; any other difference is unexpected.
#pragma once

#include <string>
#include <vector>

namespace profile_compare {

struct Comparison {
  int operations = 0;
  std::vector<std::string> knownTags;   // one entry per known difference
  std::vector<std::string> unexpected;  // a report for each
};

// The tags listed in a DIFFERENCES.md text.
std::vector<std::string> ListedTags(const std::string& differences);

Comparison Compare(const std::string& ours, const std::string& platform,
                   const std::vector<std::string>& listedTags);

}  // namespace profile_compare
