// profile-compare: the two ends of the comparison with the platform's profile
// functions.
//
//   profile-compare generate SEED COUNT > script
//   profile-compare compare OURS PLATFORM DIFFERENCES.md
//
// `compare` reads the outputs of profile-cases and profile-cases-win.exe for
// the same script, prints every difference that DIFFERENCES.md does not
// list, and exits 1 if there is one (2 for bad arguments).
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "CaseGenerator.h"
#include "ResultComparison.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int CompareFiles(const std::string& ours, const std::string& platform,
                 const std::string& differences) {
  const auto tags = profile_compare::ListedTags(FileText(differences));
  const auto result = profile_compare::Compare(FileText(ours), FileText(platform), tags);
  std::map<std::string, int> known;
  for (const auto& tag : result.knownTags) ++known[tag];
  std::cout << result.operations << " operations compared with the platform\n";
  for (const auto& [tag, count] : known) {
    std::cout << count << " known differences: " << tag << "\n";
  }
  for (const auto& report : result.unexpected) {
    std::cout << "\nUNEXPECTED DIFFERENCE (not in " << differences << ")\n" << report;
  }
  if (result.operations == 0) {
    std::cout << "nothing was compared\n";
    return 1;
  }
  std::cout << result.unexpected.size() << " unexpected differences\n";
  return result.unexpected.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) {
      std::cout << profile_compare::GenerateScript(std::stoull(argv[2]), std::stoi(argv[3]));
      return 0;
    }
    if (mode == "compare" && argc == 5) return CompareFiles(argv[2], argv[3], argv[4]);
  } catch (const std::exception& error) {
    std::cerr << "profile-compare: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "usage: profile-compare generate SEED COUNT\n"
               "       profile-compare compare OURS PLATFORM DIFFERENCES.md\n";
  return 2;
}
