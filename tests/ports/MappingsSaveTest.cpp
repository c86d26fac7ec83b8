// Saving the mappings replaces the file whole: until the new file is renamed over it, the old
// one stands with every line it had, so a crash mid-save loses no mapping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/portnames/PortMappings.h"
#include "tests/support/RenameWatch.h"

namespace kavro::ports {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MappingsSave, OldFileStandsWholeUntilTheRename) {
  std::string folder = (std::filesystem::temp_directory_path() / "mappings-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/ports";

  MappingsText text;
  text.Set(PortMapping{3, "/dev/ttyUSB0", {}, {}, {}, {}, {}});
  std::string error;
  ASSERT_TRUE(SaveMappings(path, text, error)) << error;
  const std::string before = ReadAll(path);

  text.Set(PortMapping{4, "/dev/ttyUSB1", {}, {}, {}, {}, {}});
  {
    test::RenameWatch watch;
    ASSERT_TRUE(SaveMappings(path, text, error)) << error;
    ASSERT_EQ(watch.Seen().size(), 1u);
    EXPECT_EQ(watch.Seen()[0].target, path);
    EXPECT_EQ(watch.Seen()[0].content, before);
  }
  EXPECT_EQ(ReadAll(path), text.Format().view());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kavro::ports
