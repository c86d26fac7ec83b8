#include "ResultComparison.h"

#include <algorithm>
#include <sstream>

#include "../ProfileScript.h"

namespace profile_compare {
namespace {

// One operation of a replay's output: the script line and its result lines.
struct Step {
  std::string line;
  std::string result;
  std::string caseLine;  // the "# case N..." comment it belongs to
};

std::vector<Step> Steps(const std::string& output) {
  std::vector<Step> steps;
  std::istringstream in(output);
  std::string line, caseLine;
  while (std::getline(in, line)) {
    if (line.starts_with("# case ")) {
      caseLine = line;
    } else if (line.starts_with("= ") || line.starts_with("| ")) {
      if (!steps.empty()) steps.back().result += line + "\n";
    } else if (!line.empty() && line.front() != '#') {
      steps.push_back({line, {}, caseLine});
    }
  }
  return steps;
}

bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}

// Tags a difference may carry: the generator's, on its case line, and
// `empty-section-name` for a read whose section name is empty (for a value
// read, once its blanks are dropped).
std::vector<std::string> TagsOf(const Step& step) {
  std::vector<std::string> tags;
  const std::size_t colon = step.caseLine.find(':');
  if (colon != std::string::npos) {
    std::istringstream words(step.caseLine.substr(colon + 1));
    for (std::string tag; words >> tag;) tags.push_back(tag);
  }
  const auto fields = profile_script::SplitFields(step.line);
  const std::string& op = *fields[0];
  const std::size_t sectionField = (op == "RX" || op == "RB") ? 3 : 2;
  if (op != "W" && op != "F" && sectionField < fields.size() && fields[sectionField]) {
    const std::string& section = *fields[sectionField];
    const bool valueRead =
        op != "S" && fields.size() > sectionField + 1 && fields[sectionField + 1];
    if (section.empty() || (valueRead && std::all_of(section.begin(), section.end(), IsBlank))) {
      tags.push_back("empty-section-name");
    }
  }
  return tags;
}

}  // namespace

std::vector<std::string> ListedTags(const std::string& differences) {
  std::vector<std::string> tags;
  std::istringstream in(differences);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("- `")) continue;
    const std::size_t end = line.find('`', 3);
    if (end != std::string::npos) tags.push_back(line.substr(3, end - 3));
  }
  return tags;
}

Comparison Compare(const std::string& ours, const std::string& platform,
                   const std::vector<std::string>& listedTags) {
  Comparison comparison;
  const std::vector<Step> a = Steps(ours), b = Steps(platform);
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    ++comparison.operations;
    if (a[i].line != b[i].line) {
      comparison.unexpected.push_back("the replays went out of step at: " + a[i].line);
      return comparison;
    }
    if (a[i].result == b[i].result) continue;
    std::string known;
    for (const auto& tag : TagsOf(a[i])) {
      if (std::find(listedTags.begin(), listedTags.end(), tag) != listedTags.end()) known = tag;
    }
    if (!known.empty()) {
      comparison.knownTags.push_back(known);
      continue;
    }
    std::string file;  // the case's file, as the step before it wrote it
    for (std::size_t j = i + 1; j-- > 0;) {
      if (a[j].line.starts_with("F\t")) {
        file = a[j].line;
        break;
      }
    }
    comparison.unexpected.push_back(a[i].caseLine + "\n" + file + "\n" + a[i].line +
                                    "\n  ours:     " + a[i].result + "  platform: " + b[i].result);
  }
  if (a.size() != b.size()) {
    comparison.unexpected.push_back("the replays printed " + std::to_string(a.size()) + " and " +
                                    std::to_string(b.size()) + " operations");
  }
  return comparison;
}

}  // namespace profile_compare
