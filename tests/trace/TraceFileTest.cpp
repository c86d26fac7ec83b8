// The writer: each record whole in one write, nothing held back, the cap and the start
// again in FILE.1 with the same interfaces; the file the user's alone and never a link.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/trace/PcapngReader.h"
#include "trace/TraceFile.h"

namespace kavro::k2k::trace {
namespace {

using Bytes = std::vector<std::uint8_t>;
using kavro::trace::PcapngReader;
using kavro::trace::TraceRecord;

// Each write as it came, and the files started again.
struct MemoryFile {
  std::vector<Bytes> writes;
  std::vector<Bytes> older;  // FILE.1 after each start again
  bool failWrites = false;

  Bytes Whole() const {
    Bytes all;
    for (const Bytes& write : writes) all.insert(all.end(), write.begin(), write.end());
    return all;
  }
};

// The TraceFile owns its sink, so the sink writes into a MemoryFile that the test holds and that
// must outlive it. An empty string answers success, other text is the reason for a failure.
class MemorySink final : public TraceSink {
 public:
  explicit MemorySink(MemoryFile& file) : file_(file) {}
  std::string Write(std::span<const std::uint8_t> bytes) override {
    if (file_.failWrites) return "the disk is full";
    file_.writes.emplace_back(bytes.begin(), bytes.end());
    return {};
  }
  std::string StartAgain() override {
    file_.older.push_back(file_.Whole());
    file_.writes.clear();
    return {};
  }

 private:
  MemoryFile& file_;
};

struct Read {
  std::vector<TraceRecord> records;
  std::vector<std::string> interfaces;
  std::string problem;
};

Read ReadBack(const Bytes& file) {
  PcapngReader reader(file);
  Read read;
  while (auto record = reader.Next()) read.records.push_back(*record);
  for (const auto& interface : reader.interfaces()) read.interfaces.push_back(interface.name);
  read.problem = reader.problem();
  return read;
}

const Bytes kFrame = {0xA5, 0x01, 0x00, 0x08, 0x00, 0x12, 0x34};

TEST(TraceFile, EveryRecordIsOneWholeWriteAsItComes) {
  MemoryFile memory;
  TraceFile file(std::make_unique<MemorySink>(memory), TraceFile::kDefaultSizeCap);
  ASSERT_EQ(memory.writes.size(), 1u);  // the section header, at once
  const auto com3 = file.OpenInterface("COM3", "/dev/ttyUSB0, 9600 bit/s 8N1");
  EXPECT_EQ(memory.writes.size(), 2u);
  file.Note(com3, "opened", 1'000);
  EXPECT_EQ(memory.writes.size(), 3u);
  file.Frame(com3, Direction::Outbound, Protocol::Kavro, kFrame, 2'000);
  file.Unframed(com3, Direction::Inbound, Protocol::Kavro, Bytes{0xFF}, 3'000);
  ASSERT_EQ(memory.writes.size(), 5u);
  // Every prefix of writes is a file that reads whole.
  for (std::size_t n = 1; n <= memory.writes.size(); ++n) {
    Bytes prefix;
    for (std::size_t i = 0; i < n; ++i) {
      prefix.insert(prefix.end(), memory.writes[i].begin(), memory.writes[i].end());
    }
    const Read read = ReadBack(prefix);
    EXPECT_EQ(read.problem, "") << n << " writes";
    // The first two writes, section header and interface, hold no record; five writes give three.
    EXPECT_EQ(read.records.size(), n > 2 ? n - 2 : 0) << n << " writes";
  }
  const Read read = ReadBack(memory.Whole());
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.records[0].comment, "opened");
  EXPECT_EQ(read.records[1].direction, Direction::Outbound);
  // The leading byte tells the record's kind: 0x01 a Kavro frame, 0x11 bytes that formed none.
  EXPECT_EQ(read.records[1].bytes, (Bytes{0x01, 0xA5, 0x01, 0x00, 0x08, 0x00, 0x12, 0x34}));
  EXPECT_EQ(read.records[2].bytes, (Bytes{0x11, 0xFF}));
  EXPECT_EQ(read.records[2].timeUs, 3'000u);
}

TEST(TraceFile, AtItsCapItStartsAgainWithTheSameInterfaces) {
  MemoryFile memory;
  TraceFile file(std::make_unique<MemorySink>(memory), 400);
  const auto com3 = file.OpenInterface("COM3", "");
  const auto com4 = file.OpenInterface("COM4", "");
  std::uint64_t time = 0;
  // Frames go in until one does not fit. That one is written to the new file, so with the note
  // after it the new file holds two records, and `time`, raised once per record, equals the sum
  // over both files.
  while (memory.older.empty())
    file.Frame(com4, Direction::Outbound, Protocol::Osdp, kFrame, ++time);
  file.Note(com3, "after the start again", ++time);
  const Read older = ReadBack(memory.older.back());
  EXPECT_EQ(older.problem, "");
  EXPECT_LE(memory.older.back().size(), 400u);
  const Read now = ReadBack(memory.Whole());
  EXPECT_EQ(now.problem, "");
  EXPECT_EQ(now.interfaces, (std::vector<std::string>{"COM3", "COM4"}));
  ASSERT_EQ(now.records.size(), 2u);
  // Interfaces are declared again in their old order, so the numbers handed out before remain
  // valid.
  EXPECT_EQ(now.records[0].interface, com4);
  EXPECT_EQ(now.records[1].interface, com3);
  EXPECT_EQ(now.records[1].comment, "after the start again");
  EXPECT_EQ(older.records.size() + now.records.size(), time);  // nothing lost between them
}

TEST(TraceFile, ARecordLargerThanTheCapGoesInAlone) {
  MemoryFile memory;
  TraceFile file(std::make_unique<MemorySink>(memory), 100);
  const auto com3 = file.OpenInterface("COM3", "");
  // Each note alone exceeds the cap of 100. The first goes into a file with no records yet,
  // without a start again; the second causes the only one, and each file ends up with one note.
  file.Note(com3, std::string(300, 'x'), 1);
  file.Note(com3, std::string(300, 'y'), 2);
  EXPECT_EQ(memory.older.size(), 1u);
  EXPECT_EQ(ReadBack(memory.Whole()).records.size(), 1u);
  EXPECT_FALSE(file.failed());
}

TEST(TraceFile, AFailedWriteStopsTheTraceAndSaysWhy) {
  MemoryFile memory;
  TraceFile file(std::make_unique<MemorySink>(memory), TraceFile::kDefaultSizeCap);
  const auto com3 = file.OpenInterface("COM3", "");
  memory.failWrites = true;
  file.Note(com3, "lost", 1);
  // The sink would take writes again, so the second note is missing only because the trace itself
  // stays stopped after the first failure.
  memory.failWrites = false;
  file.Note(com3, "not written after a failure", 2);
  EXPECT_TRUE(file.failed());
  EXPECT_EQ(file.problem(), "the disk is full");
  EXPECT_EQ(ReadBack(memory.Whole()).records.size(), 0u);
}

TEST(TraceFile, RecordsOfAnInterfaceNeverOpenedAreNotWritten) {
  MemoryFile memory;
  TraceFile file(std::make_unique<MemorySink>(memory), TraceFile::kDefaultSizeCap);
  // No interface was opened, so number 3 is unknown and the section header stays the only write.
  file.Note(3, "no such interface", 1);
  EXPECT_EQ(memory.writes.size(), 1u);
}

// The trace file on disk, in a folder of the test's own.
class TraceFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, which needs a writable array, and makes the folder with
    // mode 0700, so the folder passes the check that others may not write to it.
    char pattern[] = "/tmp/kavro-trace-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/trace.pcapng";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static Bytes Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::string Refusal(std::uint64_t cap = TraceFile::kDefaultSizeCap) {
    std::string problem;
    EXPECT_EQ(TraceFile::Open(path_, problem, cap), nullptr);
    return problem;
  }

  std::string folder_, path_;
};

TEST_F(TraceFileOnDisk, IsCreatedForTheUserAlone) {
  // With no mask the mode on disk is just what Open asks for. The mask belongs to the whole
  // process, so it is put back before an assertion can leave the test.
  const mode_t mask = umask(0);  // even with nothing masked
  std::string problem;
  auto file = TraceFile::Open(path_, problem);
  umask(mask);
  ASSERT_NE(file, nullptr) << problem;
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceFileOnDisk, RefusesALinkWhereverItPoints) {
  // The target does not exist: an open that followed the link and created files would make it,
  // which the exists check below would show. The second link points at a real file.
  ASSERT_EQ(symlink((folder_ + "/elsewhere").c_str(), path_.c_str()), 0);
  EXPECT_EQ(Refusal(), path_ + " is a link");
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/elsewhere"));
  std::ofstream(folder_ + "/target") << "x";
  std::filesystem::remove(path_);
  ASSERT_EQ(symlink((folder_ + "/target").c_str(), path_.c_str()), 0);
  EXPECT_EQ(Refusal(), path_ + " is a link");
}

TEST_F(TraceFileOnDisk, RefusesWhatOthersMayChange) {
  std::ofstream(path_) << "x";
  chmod(path_.c_str(), 0620);
  EXPECT_EQ(Refusal(), path_ + " may be written by others");
  // Each refusal is set up alone: the mode is put right before the owner is changed, and the
  // folder's before a directory takes the file's place.
  chmod(path_.c_str(), 0600);
  // Only root can give a file away.
  if (chown(path_.c_str(), getuid() + 1000, static_cast<gid_t>(-1)) == 0) {
    EXPECT_EQ(Refusal(), path_ + " belongs to someone else");
  }
  std::filesystem::remove(path_);
  chmod(folder_.c_str(), 0777);
  EXPECT_EQ(Refusal(), "the trace's folder " + folder_ + " may be written by others");
  chmod(folder_.c_str(), 0700);
  std::filesystem::create_directory(path_);
  EXPECT_EQ(Refusal(), path_ + " cannot be opened: Is a directory");
}

TEST_F(TraceFileOnDisk, AnOlderTraceBecomesFile1AndTheCapStartsAgain) {
  std::ofstream(path_) << "an older trace";
  // Readable by others but writable by the user alone, so the old file is accepted.
  chmod(path_.c_str(), 0644);
  std::string problem;
  auto file = TraceFile::Open(path_, problem, 300);
  ASSERT_NE(file, nullptr) << problem;
  // Read at once, for a start again replaces FILE.1. Twenty frames pass the cap of 300, so later
  // both files must read as traces.
  const Bytes old = Contents(path_ + ".1");
  EXPECT_EQ(std::string(old.begin(), old.end()), "an older trace");
  const auto com3 = file->OpenInterface("COM3", "");
  for (std::uint64_t t = 1; t <= 20; ++t)
    file->Frame(com3, Direction::Outbound, Protocol::Kavro, kFrame, t);
  EXPECT_FALSE(file->failed()) << file->problem();
  const Read older = ReadBack(Contents(path_ + ".1"));
  const Read now = ReadBack(Contents(path_));
  EXPECT_EQ(older.problem, "");
  EXPECT_EQ(now.problem, "");
  EXPECT_GT(older.records.size(), 0u);
  EXPECT_GT(now.records.size(), 0u);
  EXPECT_EQ(now.records.back().timeUs, 20u);
  EXPECT_EQ(now.interfaces, std::vector<std::string>{"COM3"});
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((path_ + ".1").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TraceFileOnDisk, AProgramKilledWhileTracingLeavesAWholeFile) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string problem;
    auto file = TraceFile::Open(path_, problem);
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // buffers.
    if (!file) _exit(1);
    const auto com3 = file->OpenInterface("COM3", "");
    // The loop has no end; the byte sent after frame 1000 tells the parent that enough is written.
    for (std::uint64_t t = 1;; ++t) {
      file->Frame(com3, Direction::Outbound, Protocol::Kavro, kFrame, t);
      if (t == 1000) (void)!write(ready[1], "x", 1);
    }
  }
  // With its own write end closed, the parent's read ends at once if the child dies early instead
  // of waiting for ever.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // SIGKILL cannot be caught, so no destructor or flush runs in the child. The wait makes sure
  // that it has stopped writing before the file is read.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const Read read = ReadBack(Contents(path_));
  EXPECT_EQ(read.problem, "");
  ASSERT_GE(read.records.size(), 1000u);
  // Times count up from 1 with each frame, so the last one equals the number of records if none is
  // missing.
  EXPECT_EQ(read.records.back().timeUs, read.records.size());
}

}  // namespace
}  // namespace kavro::k2k::trace
