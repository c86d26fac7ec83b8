#include "NetworkFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

void NetworkTest::SetUp() {
  char name[] = "/tmp/kavro-net-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  folder_ = name;
  const std::string config = folder_ + "/config";
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((config + "/kavro2k").c_str(), 0700), 0);
  mappings_ = config + "/kavro2k";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

void NetworkTest::TearDown() {
  FinalizaCom();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void NetworkTest::Map(const std::string& line) {
  const std::string path = mappings_ + "/ports";
  std::ofstream(path) << line << "\n";
  chmod(path.c_str(), 0600);
}

void NetworkTest::TrustCa(int com, const std::string& ca) {
  const std::string copy = mappings_ + "/COM" + std::to_string(com) + "-ca.pem";
  std::filesystem::copy_file(ca, copy, std::filesystem::copy_options::overwrite_existing);
  chmod(copy.c_str(), 0600);
}
