#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "PortLink.h"

namespace kavro::sim {
namespace {

namespace fs = std::filesystem;

class PortLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kavro-portlink-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
    link_ = root_ + "/ports/COM3";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Target() const {
    std::error_code error;
    return fs::read_symlink(link_, error).string();
  }

  std::string root_, link_;
};

TEST_F(PortLinkTest, FolderIsCreatedPrivate) {
  std::string error;
  ASSERT_TRUE(PreparePortFolder(root_ + "/ports", error)) << error;
  struct stat info {};
  ASSERT_EQ(stat((root_ + "/ports").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  chmod((root_ + "/ports").c_str(), 0777);
  EXPECT_FALSE(PreparePortFolder(root_ + "/ports", error));
}

TEST_F(PortLinkTest, LiveLinkIsKeptStaleLinkReplaced) {
  std::string error;
  ASSERT_TRUE(PreparePortFolder(root_ + "/ports", error)) << error;
  ASSERT_TRUE(PublishPort(link_, "/dev/null", false, error)) << error;
  EXPECT_FALSE(PublishPort(link_, "/dev/zero", false, error));
  EXPECT_EQ(Target(), "/dev/null");
  EXPECT_TRUE(PublishPort(link_, "/dev/zero", true, error)) << error;
  EXPECT_EQ(Target(), "/dev/zero");

  fs::remove(link_);
  fs::create_symlink(root_ + "/gone", link_);
  EXPECT_TRUE(PublishPort(link_, "/dev/null", false, error)) << error;
  EXPECT_EQ(Target(), "/dev/null");

  // A dead simulator's link whose pseudo-terminal number went to another program since.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string stranger = ptsname(master);
  fs::remove(link_);
  fs::create_symlink(stranger, link_);
  const timespec before{1'000'000'000, 500'000'000};
  const timespec times[2] = {before, before};
  ASSERT_EQ(utimensat(AT_FDCWD, link_.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(PublishPort(link_, "/dev/null", false, error)) << error;
  EXPECT_EQ(Target(), "/dev/null");
  close(master);
}

// A simulator killed between making its link's private name and renaming it leaves that name;
// the next one to publish the port removes it, and nothing of another port or another name.
TEST_F(PortLinkTest, PrivateNamesOfDeadSimulatorsGo) {
  std::string error;
  ASSERT_TRUE(PreparePortFolder(root_ + "/ports", error)) << error;
  const fs::path folder = root_ + "/ports";
  for (const char* name :
       {"COM3.new.4242", "COM3.new.1", "COM3.new.", "COM3.new.12x", "COM33.new.7"}) {
    fs::create_symlink("/dev/null", folder / name);
  }
  ASSERT_TRUE(PublishPort(link_, "/dev/zero", false, error)) << error;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"COM3", "COM3.new.", "COM3.new.12x", "COM33.new.7"}));
}

TEST_F(PortLinkTest, WithdrawsOnlyItsOwnLink) {
  std::string error;
  ASSERT_TRUE(PreparePortFolder(root_ + "/ports", error)) << error;
  ASSERT_TRUE(PublishPort(link_, "/dev/zero", true, error)) << error;
  WithdrawPort(link_, "/dev/null");  // someone else's line took COM3 over since
  EXPECT_EQ(Target(), "/dev/zero");
  WithdrawPort(link_, "/dev/zero");
  EXPECT_FALSE(fs::is_symlink(link_));
}

}  // namespace
}  // namespace kavro::sim
