// The reader takes what the writer writes, in either byte order, and takes any damage with a
// message that says what and where, having handed out every record before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/trace/Pcapng.h"
#include "common/trace/PcapngReader.h"

namespace kavro::trace {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& file, const Bytes& block) {
  file.insert(file.end(), block.begin(), block.end());
}

// A section with one interface and two packets: an event and a frame.
Bytes GoodFile() {
  Bytes file = SectionHeaderBlock("test");
  Append(file, InterfaceBlock("COM3", "/dev/ttyUSB0, 9600 bit/s 8N1"));
  Append(file, PacketBlock(0, 1'000'000, Direction::Unknown, kEventRecord, {}, "opened"));
  const Bytes frame = {0xA5, 0x01, 0x00, 0x08, 0x00, 0x12, 0x34};
  Append(file, PacketBlock(0, 1'002'500, Direction::Outbound, FrameKind(Protocol::Kavro, false),
                           frame, ""));
  return file;
}

// Reads to the first empty answer, which comes at the end of the file and at damage alike; only
// the problem text, taken after that, tells the two apart.
std::vector<TraceRecord> ReadAll(const Bytes& file, std::string& problem) {
  PcapngReader reader(file);
  std::vector<TraceRecord> records;
  while (auto record = reader.Next()) records.push_back(*record);
  problem = reader.problem();
  return records;
}

// Assembles the little-endian total length that follows a block's four type bytes, so it suits
// GoodFile's order and not what BigEndian returns.
std::size_t BlockSize(const Bytes& file, std::size_t at) {
  return file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | file[at + 7] << 24;
}

// The offset of the `n`th block (0: the section header).
std::size_t BlockAt(const Bytes& file, int n) {
  // The walk relies on each earlier length, so an offset must be taken before the lengths it steps
  // over are damaged. In GoodFile block 0 is the section header, 1 the interface, 2 the event and
  // 3 the frame.
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at += BlockSize(file, at);
  return at;
}

void Put32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(PcapngReader, ReadsWhatTheWriterWrote) {
  std::string problem;
  const auto records = ReadAll(GoodFile(), problem);
  EXPECT_EQ(problem, "");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].comment, "opened");
  EXPECT_EQ(records[0].direction, Direction::Unknown);
  EXPECT_EQ(records[0].bytes, Bytes{kEventRecord});
  EXPECT_EQ(records[1].timeUs, 1'002'500u);
  EXPECT_EQ(records[1].direction, Direction::Outbound);
  // One kind byte goes ahead of the frame's seven, hence 8.
  EXPECT_EQ(records[1].bytes.size(), 8u);
  const Bytes file = GoodFile();
  PcapngReader reader(file);
  // Interfaces become known as their blocks are passed, so one Next(), which stops at the first
  // packet, is enough to fill the list.
  reader.Next();
  ASSERT_EQ(reader.interfaces().size(), 1u);
  EXPECT_EQ(reader.interfaces()[0].name, "COM3");
  EXPECT_EQ(reader.interfaces()[0].description, "/dev/ttyUSB0, 9600 bit/s 8N1");
  EXPECT_EQ(reader.interfaces()[0].linkType, kLinkType);
}

// The same file with every field in big-endian order, as another machine may write it.
Bytes BigEndian(const Bytes& little) {
  Bytes big = little;
  std::size_t at = 0;
  const auto swap32 = [&big](std::size_t i) { std::reverse(big.begin() + i, big.begin() + i + 4); };
  const auto swap16 = [&big](std::size_t i) { std::swap(big[i], big[i + 1]); };
  // Options from `from` to the block's trailing length.
  const auto swapOptions = [&](std::size_t from, std::size_t end) {
    // Codes and sizes are taken from `little`, which stays readable while `big` is being swapped.
    // The step covers the 4-byte option header and the value padded to a multiple of 4: a size of
    // 6 moves on by 4 + 8 = 12.
    while (from + 4 <= end) {
      const std::size_t code = little[from] | little[from + 1] << 8;
      const std::size_t size = little[from + 2] | little[from + 3] << 8;
      swap16(from);
      swap16(from + 2);
      if (code == option::kEnd) break;
      // The flags are a 32-bit number and must be turned; text has no byte order.
      if (code == option::kEpbFlags) swap32(from + 4);
      from += 4 + (size + 3) / 4 * 4;
    }
  };
  while (at < little.size()) {
    const std::uint32_t type = little[at] | little[at + 1] << 8 | little[at + 2] << 16 |
                               static_cast<std::uint32_t>(little[at + 3]) << 24;
    const std::size_t size = BlockSize(little, at);
    // The section header's type reads the same in both orders, so a reader can find it before it
    // knows the order, which the magic then settles. The length stands at both ends of a block,
    // and both copies are turned.
    swap32(at);
    swap32(at + 4);
    swap32(at + size - 4);
    const std::size_t body = at + 8;
    if (type == block::kSectionHeader) {
      swap32(body);
      swap16(body + 4);
      swap16(body + 6);
      swapOptions(body + 16, at + size - 4);
    } else if (type == block::kInterface) {
      swap16(body);
      swap32(body + 4);
      swapOptions(body + 8, at + size - 4);
    } else if (type == block::kEnhancedPacket) {
      // Five 32-bit fields come ahead of the packet's data: interface, two halves of the time,
      // captured length and original length. The data itself is not turned, and the options begin
      // after its padding: 1 captured byte takes 4.
      for (int i = 0; i < 5; ++i) swap32(body + 4 * i);
      const std::size_t captured = little[body + 12] | little[body + 13] << 8;
      swapOptions(body + 20 + (captured + 3) / 4 * 4, at + size - 4);
    }
    at += size;
  }
  return big;
}

TEST(PcapngReader, ReadsBigEndianSections) {
  std::string problem;
  const auto little = ReadAll(GoodFile(), problem);
  const auto big = ReadAll(BigEndian(GoodFile()), problem);
  EXPECT_EQ(problem, "");
  ASSERT_EQ(big.size(), little.size());
  for (std::size_t i = 0; i < big.size(); ++i) {
    EXPECT_EQ(big[i].timeUs, little[i].timeUs);
    EXPECT_EQ(big[i].direction, little[i].direction);
    EXPECT_EQ(big[i].bytes, little[i].bytes);
    EXPECT_EQ(big[i].comment, little[i].comment);
  }
}

TEST(PcapngReader, SkipsBlocksItDoesNotKnowAndReadsEverySection) {
  Bytes file = GoodFile();
  // A name resolution block (type 4), then a second section that starts again.
  Bytes unknown = {4, 0, 0, 0, 16, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD, 16, 0, 0, 0};
  // Goes in between the interface and the first packet, so the reader must step over it by its
  // length of 16 and still know interface 0.
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(BlockAt(file, 2)), unknown.begin(),
              unknown.end());
  Append(file, GoodFile());
  PcapngReader reader(file);
  std::vector<TraceRecord> records;
  while (auto record = reader.Next()) records.push_back(*record);
  EXPECT_EQ(reader.problem(), "");
  EXPECT_EQ(reader.skippedBlocks(), 1u);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].section, 0u);
  EXPECT_EQ(records[2].section, 1u);
}

// A resolution with the top bit clear is a power of ten, with it set a power of two: 2^20 ticks of
// 2^-20 s make one second. UINT64_MAX seconds cannot be multiplied by a million and stay at the
// maximum, while units of 10^-127 s round down to zero.
TEST(PcapngReader, TimeResolutionsBecomeMicroseconds) {
  EXPECT_EQ(ToMicroseconds(1'500, 3), 1'500'000u);  // milliseconds
  EXPECT_EQ(ToMicroseconds(1'500, 6), 1'500u);
  EXPECT_EQ(ToMicroseconds(1'500'000, 9), 1'500u);             // nanoseconds
  EXPECT_EQ(ToMicroseconds(1u << 20, 0x80 | 20), 1'000'000u);  // 2^-20 s units
  EXPECT_EQ(ToMicroseconds(UINT64_MAX, 0), UINT64_MAX);        // saturates
  EXPECT_EQ(ToMicroseconds(UINT64_MAX, 127), 0u);
}

struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  std::size_t recordsBefore;  // read before the damage
  const char* message;        // part of the problem's text
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, SaysWhatAndKeepsWhatCameBefore) {
  Bytes file = GoodFile();
  GetParam().apply(file);
  std::string problem;
  const auto records = ReadAll(file, problem);
  EXPECT_EQ(records.size(), GetParam().recordsBefore);
  EXPECT_NE(problem.find(GetParam().message), std::string::npos) << problem;
}

// Offsets count from a block's start: type 0, length 4, body 8. In a packet the interface is
// therefore at 8 and the captured length at 20, and options begin at 28 plus the padded data, so
// 28 + 4 + 2 is the first option's size for the one-byte event. Damage to block 2 leaves no record
// before it, damage to block 3 leaves one.
const Damage kDamage[] = {
    {"BadMagic", [](Bytes& f) { f[0] = 'M'; }, 0, "not a pcapng file"},
    {"PcapNotPcapng", [](Bytes& f) { Put32(f, 0, 0xA1B2C3D4); }, 0, "not a pcapng file"},
    {"BadByteOrderMagic", [](Bytes& f) { Put32(f, 8, 0x11223344); }, 0, "byte-order magic"},
    {"UnknownVersion", [](Bytes& f) { f[12] = 2; }, 0, "version 2.0"},
    {"CutInsideLastRecord", [](Bytes& f) { f.resize(f.size() - 5); }, 1, "is cut short"},
    {"CutInsideAHeader", [](Bytes& f) { f.resize(BlockAt(f, 3) + 6); }, 1,
     "inside a block's header"},
    {"LengthNotAMultipleOf4", [](Bytes& f) { Put32(f, BlockAt(f, 2) + 4, 30); }, 0,
     "a length of 30 bytes"},
    {"LengthTooSmall", [](Bytes& f) { Put32(f, BlockAt(f, 2) + 4, 8); }, 0, "a length of 8 bytes"},
    {"HugeLength", [](Bytes& f) { Put32(f, BlockAt(f, 3) + 4, 0xFFFFFFF0); }, 1,
     "more than a trace block holds"},
    {"LengthsDisagree",
     [](Bytes& f) { Put32(f, BlockAt(f, 3) + BlockSize(f, BlockAt(f, 3)) - 4, 64); }, 1,
     "its end says 64"},
    {"PacketOfNoInterface", [](Bytes& f) { Put32(f, BlockAt(f, 3) + 8, 7); }, 1,
     "interface 7, and the section has 1"},
    {"CapturedPastItsBlock", [](Bytes& f) { Put32(f, BlockAt(f, 3) + 20, 4000); }, 1,
     "a packet of 4000 bytes"},
    {"OptionPastItsBlock", [](Bytes& f) { f[BlockAt(f, 2) + 28 + 4 + 2] = 0xF0; }, 0,
     "runs past the end of its block"},
    {"PacketBeforeAnySection", [](Bytes& f) { f.erase(f.begin(), f.begin() + BlockAt(f, 1)); }, 0,
     "not a pcapng file"},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedFile, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcapngReader, ProblemNamesTheBlocksOffset) {
  Bytes file = GoodFile();
  const std::size_t at = BlockAt(file, 3);
  file.resize(file.size() - 1);
  std::string problem;
  ReadAll(file, problem);
  // Searching with rfind from position 0 matches at the start alone, so the offset must open the
  // message; it is where the cut block begins, not where the bytes run out.
  EXPECT_EQ(problem.rfind("block at offset " + std::to_string(at) + ":", 0), 0u) << problem;
}

}  // namespace
}  // namespace kavro::trace
