// Finding packets in line bytes: noise, cut and damaged packets, a SOM inside data.
#include <gtest/gtest.h>

#include <vector>

#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/osdp/Scanner.h"
#include "tests/support/ByteMismatch.h"

namespace kavro::osdp {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Reply(std::uint8_t code, Bytes data = {}, bool crc = true) {
  Packet p;
  p.address = 1;
  p.reply = true;
  p.sequence = 1;
  p.crc = crc;
  p.code = code;
  p.data = std::move(data);
  return EncodePacket(p);
}

std::vector<Bytes> ScanAll(const Bytes& line, std::size_t chunk, Scanner& scanner) {
  std::vector<Bytes> found;
  for (std::size_t at = 0; at < line.size(); at += chunk) {
    const std::size_t n = std::min(chunk, line.size() - at);
    scanner.Push(std::span(line).subspan(at, n), [&](std::span<const std::uint8_t> packet) {
      found.emplace_back(packet.begin(), packet.end());
      return false;
    });
  }
  return found;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Case {
  const char* name;
  Bytes line;
  std::vector<Bytes> expected;
  std::size_t bad;  // at least this many candidates dropped (a SOM value inside a dropped
                    // packet may start a false candidate of its own, also dropped)
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class ScannerCases : public testing::TestWithParam<Case> {};

TEST_P(ScannerCases, FindsEveryGoodPacketWhateverTheChunks) {
  const Case& c = GetParam();
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, c.line.size() + 1}) {
    Scanner scanner;
    const auto found = ScanAll(c.line, chunk, scanner);
    ASSERT_EQ(found.size(), c.expected.size()) << "chunk " << chunk;
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(ByteMismatch(found[i], c.expected[i]), "") << "chunk " << chunk;
    }
    EXPECT_GE(scanner.badPackets(), c.bad) << "chunk " << chunk;
    if (c.bad == 0) {
      EXPECT_EQ(scanner.badPackets(), 0u) << "chunk " << chunk;
    }
  }
}

const Bytes kAck = Reply(reply::kAck);
const Bytes kKeys = Reply(reply::kKeypad, {0, 3, '1', 0x53, 0x0D});
Bytes Damaged(Bytes b) {
  b[b.size() - 3] ^= 0x10;
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Line, ScannerCases,
    testing::Values(
        Case{"noise_between", Join({{0x00, 0xFF}, kAck, {0x12}, kKeys}), {kAck, kKeys}, 0},
        Case{"checksum_mode", Reply(reply::kAck, {}, false), {Reply(reply::kAck, {}, false)}, 0},
        // libosdp's mark bytes (0xFF) before and after a packet, as in its own test.
        Case{"mark_bytes", Join({Bytes(8, 0xFF), kAck, Bytes(8, 0xFF)}), {kAck}, 0},
        // A damaged packet is dropped and counted; the one behind it still comes through.
        Case{"damaged_then_good", Join({Damaged(kKeys), kAck}), {kAck}, 1},
        // A packet cut short runs into the next one: the scanner starts again after its SOM.
        Case{"cut_then_good", Join({Bytes(kKeys.begin(), kKeys.begin() + 6), kAck}), {kAck}, 1},
        // A length no packet can have.
        Case{"bad_length", Join({{0x53, 0x81, 0x02, 0x00, 0x04}, kAck}), {kAck}, 1},
        Case{"huge_length", Join({{0x53, 0x81, 0xFF, 0xFF, 0x04}, kAck}), {kAck}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scanner, StopsAtTheAnswerAndKeepsTheRest) {
  Scanner scanner;
  const Bytes line = Join({kAck, kKeys});
  int seen = 0;
  EXPECT_TRUE(scanner.Push(line, [&](std::span<const std::uint8_t>) { return ++seen == 1; }));
  EXPECT_TRUE(scanner.inPacket());
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace kavro::osdp
