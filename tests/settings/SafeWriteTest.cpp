// A write to the settings file that is cut short (the process killed, the
// disk full) leaves the old file or the new one, never a torn or empty one,
// and the next write removes what the killed one left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "common/files/LockedTemporary.h"
#include "console/settings/IniFile.h"
#include "tests/support/RenameWatch.h"

namespace {

using settings_test::ReadBytes;
using settings_test::TempFolder;

// Large enough that a kill often lands in the middle of writing one.
const std::string kOldValue(256 * 1024, 'o');
const std::string kNewValue(256 * 1024, 'n');

std::set<std::string> Names(const TempFolder& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.dir())) {
    names.insert(entry.path().filename());
  }
  return names;
}

TEST(SafeWrite, KilledWriterLeavesTheOldOrTheNewFile) {
  TempFolder tmp;
  const std::string file = tmp.path("sistema.ini");
  settings::Grava_Ini(tmp.dir(), "sistema", "INICIO", "Kavro", "1");
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", kNewValue);
  const std::string newContent = ReadBytes(file);
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", kOldValue);
  const std::string oldContent = ReadBytes(file);

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delayMicros(0, 20000);
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned n = 0;; ++n) {
        settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", n % 2 ? kOldValue : kNewValue);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string content = ReadBytes(file);
    ASSERT_TRUE(content == oldContent || content == newContent)
        << "round " << round << ": " << content.size() << " bytes";
  }
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "last");
  EXPECT_EQ(Names(tmp), std::set<std::string>{"sistema.ini"});
}

// A writer's temporary file stays while the writer lives (it holds the file's lock, whatever
// its process id), goes with the next write once it is killed; other files stay.
TEST(SafeWrite, NextWriteRemovesOnlyTemporariesNoWriterHolds) {
  TempFolder tmp;
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "old");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const auto held = kavro::files::CreateLockedTemporary(tmp.dir(), "sistema.ini", 0666);
    if (write(ready[1], held ? "y" : "n", 1) != 1 || !held) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');
  std::string held;
  for (const std::string& name : Names(tmp)) {
    if (name.starts_with(".sistema.ini.tmp-" + std::to_string(writer) + "-")) held = name;
  }
  ASSERT_FALSE(held.empty());
  const std::set<std::string> others = {".sistema.ini.tmp-12", ".sistema.ini.tmp-1-2x",
                                        ".other.ini.tmp-1-0", "sistema.ini.tmp-1-0"};
  for (const std::string& name : others) settings_test::WriteBytes(tmp.path(name), "x");
  settings_test::WriteBytes(tmp.path(".sistema.ini.tmp-1-0"), "abandoned");

  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "new");
  std::set<std::string> expected = others;
  expected.insert({"sistema.ini", held});
  EXPECT_EQ(Names(tmp), expected);

  ASSERT_EQ(kill(writer, SIGKILL), 0);
  ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "newer");
  expected.erase(held);
  EXPECT_EQ(Names(tmp), expected);
  EXPECT_NE(ReadBytes(tmp.path("sistema.ini")).find("padrao1=newer"), std::string::npos);
}

// Until the new file is renamed over it, "sistema.ini" is the operator's file, whole: a crash
// at any moment before the rename leaves the old settings, never none.
TEST(SafeWrite, OldFileStandsWholeUntilTheRename) {
  TempFolder tmp;
  const std::string file = tmp.path("sistema.ini");
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "old");
  const std::string before = ReadBytes(file);

  kavro::test::RenameWatch watch;
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "new");

  ASSERT_EQ(watch.Seen().size(), 1u);
  EXPECT_EQ(watch.Seen()[0].target, file);
  EXPECT_EQ(watch.Seen()[0].content, before);
  EXPECT_NE(ReadBytes(file).find("padrao1=new"), std::string::npos);
}

TEST(SafeWrite, FullDiskRefusesTheWriteAndKeepsTheOldFile) {
  TempFolder tmp;
  const std::string file = tmp.path("sistema.ini");
  settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", "old");
  const std::string before = ReadBytes(file);

  // A file size limit makes the write fail as a full disk does.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      settings::Grava_Ini(tmp.dir(), "sistema", "MSG", "padrao1", kNewValue);
    } catch (const settings::IniWriteError& error) {
      _exit(error.what() == "Unable to write to " + file ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused, 2: wrong text";
  EXPECT_EQ(ReadBytes(file), before);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tmp.dir())) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "the temporary file was left behind";
}

}  // namespace
