#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TempFolder.h"
#include "console/settings/IniFile.h"

namespace {

using settings::Grava_Ini;
using settings::IniWriteError;
using settings::Le_Ini;
using settings_test::FileExists;
using settings_test::ReadBytes;
using settings_test::TempFolder;
using settings_test::WriteBytes;

std::size_t EntriesIn(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(IniFile, WritesCreateTheFileAndEveryReadSeesTheLastWrite) {
  TempFolder tmp;
  EXPECT_EQ(Le_Ini(tmp.dir(), "sistema", "MSG", "temp1"), "ERROR");
  Grava_Ini(tmp.dir(), "sistema", "MSG", "temp1", "     Acceso     ");
  Grava_Ini(tmp.dir(), "sistema", "MSG", "temp2", "x");
  EXPECT_EQ(ReadBytes(tmp.path("sistema.ini")), "[MSG]\r\ntemp1=     Acceso     \r\ntemp2=x\r\n");
  EXPECT_EQ(Le_Ini(tmp.dir(), "sistema", "msg", "TEMP1"), "Acceso");

  // Nothing is cached: a change made behind our back is read at once.
  WriteBytes(tmp.path("sistema.ini"), "[MSG]\ntemp1=changed\n");
  EXPECT_EQ(Le_Ini(tmp.dir(), "sistema", "MSG", "temp1"), "changed");
  Grava_Ini(tmp.dir(), "sistema", "MSG", "temp2", "y");
  EXPECT_EQ(ReadBytes(tmp.path("sistema.ini")), "[MSG]\ntemp1=changed\ntemp2=y\n");
  EXPECT_EQ(EntriesIn(tmp.dir()), 1u) << "no temporary file left behind";
}

TEST(IniFile, KeepsPermissionsAndWritesThroughASymlink) {
  TempFolder tmp;
  std::filesystem::create_directories(tmp.path("real"));
  std::filesystem::create_directories(tmp.path("work"));
  WriteBytes(tmp.path("real/settings.ini"), "[a]\r\nk=1\r\n");
  ASSERT_EQ(chmod(tmp.path("real/settings.ini").c_str(), 0640), 0);
  std::filesystem::create_symlink("../real/settings.ini", tmp.path("work/sistema.ini"));

  Grava_Ini(tmp.path("work/"), "sistema", "a", "k", "2");

  EXPECT_TRUE(std::filesystem::is_symlink(tmp.path("work/sistema.ini")));
  EXPECT_EQ(ReadBytes(tmp.path("real/settings.ini")), "[a]\r\nk=2\r\n");
  EXPECT_EQ(ModeOf(tmp.path("real/settings.ini")), 0640u);
  EXPECT_EQ(EntriesIn(tmp.path("real")), 1u);
  EXPECT_EQ(EntriesIn(tmp.path("work")), 1u);
}

// The tests may run as root, which the permission bits do not stop; a file or folder
// the operator made read-only must refuse the write all the same.
TEST(IniFile, ReadOnlyFileRefusesTheWriteWithTheFrameworkText) {
  TempFolder tmp;
  const std::string file = tmp.path("sistema.ini");
  WriteBytes(file, "[a]\r\nk=1\r\n");
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  try {
    Grava_Ini(tmp.dir(), "sistema", "a", "k", "2");
    FAIL() << "the write was not refused";
  } catch (const IniWriteError& error) {
    EXPECT_STREQ(error.what(), ("Unable to write to " + file).c_str());
  }
  EXPECT_EQ(ReadBytes(file), "[a]\r\nk=1\r\n");
  EXPECT_EQ(ModeOf(file), 0444u);
  EXPECT_EQ(EntriesIn(tmp.dir()), 1u);
}

TEST(IniFile, ReadOnlyFolderRefusesTheWrite) {
  TempFolder tmp;
  const std::string file = tmp.path("sistema.ini");
  WriteBytes(file, "[a]\r\nk=1\r\n");
  ASSERT_EQ(chmod(tmp.dir().c_str(), 0555), 0);
  EXPECT_THROW(Grava_Ini(tmp.dir(), "sistema", "a", "k", "2"), IniWriteError);
  EXPECT_EQ(ReadBytes(file), "[a]\r\nk=1\r\n");

  try {
    Grava_Ini(tmp.dir(), "other", "a", "k", "2");
    FAIL() << "a new file was written into a read-only folder";
  } catch (const IniWriteError& error) {
    EXPECT_STREQ(error.what(), ("Unable to write to " + tmp.path("other.ini")).c_str());
  }
  EXPECT_FALSE(FileExists(tmp.path("other.ini")));
  EXPECT_EQ(EntriesIn(tmp.dir()), 1u);
}

TEST(IniFile, SomethingElseInTheFilesPlaceReadsAsErrorAndIsNotReplaced) {
  TempFolder tmp;
  std::filesystem::create_directories(tmp.path("sistema.ini"));
  EXPECT_EQ(Le_Ini(tmp.dir(), "sistema", "a", "k"), "ERROR");
  EXPECT_THROW(Grava_Ini(tmp.dir(), "sistema", "a", "k", "1"), IniWriteError);
  EXPECT_TRUE(std::filesystem::is_directory(tmp.path("sistema.ini")));

  // A FIFO must not hang the read.
  ASSERT_EQ(mkfifo(tmp.path("fifo.ini").c_str(), 0644), 0);
  EXPECT_EQ(Le_Ini(tmp.dir(), "fifo", "a", "k"), "ERROR");
  EXPECT_THROW(Grava_Ini(tmp.dir(), "fifo", "a", "k", "1"), IniWriteError);

  EXPECT_THROW(Grava_Ini(tmp.path("missing/"), "sistema", "a", "k", "1"), IniWriteError);
}

}  // namespace
