// The library opens COMn by the first of: a runtime link, a lasting mapping,
// /dev/ttyS{n-1}; and takes links and mappings only from places nobody else
// may change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "kavro2k.h"

namespace kavro::test {
namespace {

namespace fs = std::filesystem;

// COM numbers with no /dev/ttyS{n-1} behind them on any machine.
constexpr int kMapped = 201;

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
  }
  ~PseudoTerminal() { close(master_); }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

class LibraryPortsTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kavro2k-names-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_FALSE(pty_.path().empty());
    for (const char* name : {"KAVRO2K_PORTS", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
      if (const char* value = getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    fs::create_directories(runtime());
    fs::create_directories(config());
    chmod(runtime().c_str(), 0700);
    chmod(config().c_str(), 0700);
  }
  void TearDown() override {
    FinalizaCom();
    fs::remove_all(root_);
    for (const char* name : {"KAVRO2K_PORTS", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }

  std::string runtime() const { return root_ + "/run/kavro2k"; }
  std::string config() const { return root_ + "/config/kavro2k"; }
  void Map(const std::string& line, unsigned mode = 0600) {
    std::ofstream(config() + "/ports") << line << "\n";
    chmod((config() + "/ports").c_str(), mode);
  }
  bool Opens(int port) { return (InicializaCom(port, 115200) & 0xFF) == 1; }

  std::string root_;
  PseudoTerminal pty_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LibraryPortsTest, OpensAMappedPortByItsNumber) {
  EXPECT_FALSE(Opens(kMapped));
  Map("# test\nCOM" + std::to_string(kMapped) + " " + pty_.path());
  EXPECT_TRUE(Opens(kMapped));
  EXPECT_FALSE(Opens(kMapped + 1));
}

TEST_F(LibraryPortsTest, RuntimeLinkComesBeforeTheMappingAndAGoneDeviceStaysGone) {
  Map("COM" + std::to_string(kMapped) + " /dev/kavro2k-no-such-device");
  EXPECT_FALSE(Opens(kMapped));
  const std::string link = runtime() + "/COM" + std::to_string(kMapped);
  ASSERT_EQ(symlink(pty_.path().c_str(), link.c_str()), 0);
  EXPECT_TRUE(Opens(kMapped));
  // KAVRO2K_PORTS, when set, is the links folder in place of the runtime one.
  setenv("KAVRO2K_PORTS", (root_ + "/elsewhere").c_str(), 1);
  EXPECT_FALSE(Opens(kMapped));
}

// A simulator that died left its link, and the kernel gave its pseudo-terminal's number to
// another program: the link leads into that program's terminal, which the library must not
// open (nor fall back to the mapping: the line is gone).
TEST_F(LibraryPortsTest, LinkOlderThanItsPseudoTerminalIsAGoneLine) {
  const std::string link = runtime() + "/COM" + std::to_string(kMapped);
  ASSERT_EQ(symlink(pty_.path().c_str(), link.c_str()), 0);
  ASSERT_TRUE(Opens(kMapped));
  FinalizaCom();
  struct stat line {};
  ASSERT_EQ(stat(pty_.path().c_str(), &line), 0);
  const auto linkMadeAt = [&](timespec made) {
    const timespec times[2] = {made, made};
    return utimensat(AT_FDCWD, link.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
  };
  // A folder that keeps whole seconds puts the link's time before its line's.
  ASSERT_TRUE(linkMadeAt({line.st_ctim.tv_sec, 0}));
  EXPECT_TRUE(Opens(kMapped));
  FinalizaCom();
  ASSERT_TRUE(linkMadeAt({line.st_ctim.tv_sec - 10, 500'000'000}));
  Map("COM" + std::to_string(kMapped) + " " + pty_.path());
  EXPECT_FALSE(Opens(kMapped));
}

struct TrustCase {
  const char* name;
  std::function<void(const std::string& config)> spoil;
  friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
};

class UntrustedMappingsTest : public LibraryPortsTest,
                              public testing::WithParamInterface<TrustCase> {};

// A mapping in a file someone else may change could point COMn at another
// device: the library does not take it.
TEST_P(UntrustedMappingsTest, AreNotTaken) {
  Map("COM" + std::to_string(kMapped) + " " + pty_.path());
  ASSERT_TRUE(Opens(kMapped));
  GetParam().spoil(config());
  EXPECT_FALSE(Opens(kMapped));
}

INSTANTIATE_TEST_SUITE_P(
    LibraryPorts, UntrustedMappingsTest,
    testing::Values(
        TrustCase{"WritableByOthers",
                  [](const std::string& config) { chmod((config + "/ports").c_str(), 0606); }},
        TrustCase{"WritableByTheGroup",
                  [](const std::string& config) { chmod((config + "/ports").c_str(), 0620); }},
        TrustCase{"FolderWritableByOthers",
                  [](const std::string& config) { chmod(config.c_str(), 0777); }},
        TrustCase{"ALink",
                  [](const std::string& config) {
                    fs::rename(config + "/ports", config + "/real");
                    fs::create_symlink(config + "/real", config + "/ports");
                  }}),
    [](const testing::TestParamInfo<TrustCase>& info) { return info.param.name; });

TEST_F(LibraryPortsTest, MappingsOfAnotherUserAreNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Map("COM" + std::to_string(kMapped) + " " + pty_.path());
  ASSERT_TRUE(Opens(kMapped));
  ASSERT_EQ(chown((config() + "/ports").c_str(), 1, 1), 0);
  EXPECT_FALSE(Opens(kMapped));
}

TEST_F(LibraryPortsTest, RuntimeFolderOthersMayWriteInIsNotTaken) {
  const std::string com = "COM" + std::to_string(kMapped);
  ASSERT_EQ(symlink(pty_.path().c_str(), (runtime() + "/" + com).c_str()), 0);
  ASSERT_TRUE(Opens(kMapped));
  chmod(runtime().c_str(), 0777);
  EXPECT_FALSE(Opens(kMapped));
  chmod(runtime().c_str(), 0720);
  EXPECT_FALSE(Opens(kMapped));
  chmod(runtime().c_str(), 0700);
  // Not a folder of its own: a link to one.
  fs::rename(runtime(), root_ + "/run/real");
  fs::create_directory_symlink(root_ + "/run/real", runtime());
  EXPECT_FALSE(Opens(kMapped));
}

}  // namespace
}  // namespace kavro::test
