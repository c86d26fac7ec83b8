// The scanner finds a good frame behind whatever stands in front of it: at
// once behind a bad one, after Abandon (the line gone quiet) behind an
// unfinished one.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "common/protocol/Frame.h"
#include "common/protocol/FrameScanner.h"

namespace kavro::protocol {
namespace {

std::vector<std::uint8_t> Wire(const Frame& frame) {
  std::array<std::uint8_t, kMaxFrame> out{};
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(EncodeFrame(frame, out))};
}

const Frame kAck = MakeReply(MakeRequest(3, 8, {}, true), ReplyKind::Ack);

struct ScanCase {
  std::string name;
  std::vector<std::uint8_t> before;  // in front of the ACK
  bool needsQuiet;                   // found only once the line goes quiet
};

void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class Scanner : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanner, FindsTheFrameBehind) {
  const ScanCase& c = GetParam();
  std::vector<std::uint8_t> bytes = c.before;
  const auto ack = Wire(kAck);
  bytes.insert(bytes.end(), ack.begin(), ack.end());
  std::vector<Frame> found;
  const auto onFrame = [&](const Frame& frame) {
    found.push_back(frame);
    return false;
  };
  FrameScanner scanner;
  for (std::uint8_t byte : bytes) scanner.Push(byte, onFrame);
  EXPECT_EQ(found.empty(), c.needsQuiet) << Hex(bytes);
  scanner.Abandon(onFrame);
  ASSERT_EQ(found.size(), 1u) << Hex(bytes);
  EXPECT_EQ(found[0], kAck);
  EXPECT_FALSE(scanner.inFrame());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Scanner,
    ::testing::Values(ScanCase{"Nothing", {}, false},
                      ScanCase{"Garbage", {0x11, 0x00, 0xFF}, false},
                      // A stray marker makes the ACK's marker an address, and its length
                      // byte 0x06 (its kind) asks for bytes that never come.
                      ScanCase{"StrayMarker", {0xA5}, true},
                      // A header declaring 50 data bytes, 3 of them.
                      ScanCase{"CutFrame", {0xA5, 0x03, 0x80, 0x06, 50, 1, 2, 3}, true},
                      ScanCase{"BadControl", {0xA5, 0x03, 0x40}, false},
                      ScanCase{"LengthOver100", {0xA5, 0x03, 0x80, 0x06, 101}, false},
                      ScanCase{"BadCrc", {0xA5, 0x03, 0x81, 0x06, 0, 0x00, 0x00}, false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kavro::protocol
