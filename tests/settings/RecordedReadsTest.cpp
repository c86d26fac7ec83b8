// Our replay of the reference cases must give every recorded read result;
// only the dumps after writes may differ (DIFFERENCES.md).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each "R" line of a replay with the result line after it.
std::vector<std::pair<std::string, std::string>> ReadResults(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::pair<std::string, std::string>> results;
  std::string line, next;
  while (std::getline(in, line)) {
    if (line.starts_with("R\t") && std::getline(in, next)) results.emplace_back(line, next);
  }
  return results;
}

TEST(RecordedReads, EveryReadOfTheRecordingIsOurs) {
  const auto recorded = ReadResults(KAVRO_INI_CASES_DIR "/expected.txt");
  const auto ours = ReadResults(KAVRO_INI_CASES_DIR "/expected-ours.txt");
  ASSERT_FALSE(recorded.empty());
  ASSERT_EQ(recorded.size(), ours.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    EXPECT_EQ(ours[i], recorded[i]);
  }
}

}  // namespace
