/*
 * Feeds byte streams to a FrameDecoder and checks which frames come out, how many bad ones it
 * reports and whether it is left waiting inside a frame. The streams are made from two good
 * frames, kAck and kRequest, encoded by Wire and then joined, corrupted or cut. Feed runs a whole
 * stream through one decoder, so a case also shows that the decoder finds its way to the next
 * marker after a bad frame. Two further tests cover Reset in the middle of a frame and each data
 * length.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "FrameTestSupport.h"
#include "common/protocol/Frame.h"

namespace kavro::protocol {
namespace {

using Result = FrameDecoder::Result;

// EncodeFrame returns 0 for a frame it refuses, which gives an empty vector here.
std::vector<std::uint8_t> Wire(const Frame& frame) {
  std::array<std::uint8_t, kMaxFrame> out{};
  const std::size_t size = EncodeFrame(frame, out);
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)};
}

const std::array<std::uint8_t, 5> kInputs{1, 0, 1, 0, 1};

// What the decoder said about a stream: the frames it completed and how many
// bad frames it saw, and whether it was left inside a frame.
struct Outcome {
  std::vector<Frame> frames;
  int bad = 0;
  bool inFrame = false;
};

// The frame is copied out as soon as Push says Complete, before the next byte goes in. inFrame is
// read once, after the last byte.
Outcome Feed(const std::vector<std::uint8_t>& bytes) {
  FrameDecoder decoder;
  Outcome outcome;
  for (std::uint8_t byte : bytes) {
    switch (decoder.Push(byte)) {
      case Result::Complete:
        outcome.frames.push_back(decoder.frame());
        break;
      case Result::Bad:
        ++outcome.bad;
        break;
      case Result::NeedMore:
        break;
    }
  }
  outcome.inFrame = decoder.inFrame();
  return outcome;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Frame kAck = MakeReply(MakeRequest(3, 107, kInputs, true), ReplyKind::Ack);
const Frame kRequest = MakeRequest(3, 107, kInputs, true);

// The CRC is left as it was, so a changed byte no longer fits it. A value equal to the byte
// already there changes nothing and the frame stays good. An index past the end throws.
std::vector<std::uint8_t> Corrupt(std::vector<std::uint8_t> wire, std::size_t at,
                                  std::uint8_t value) {
  wire.at(at) = value;
  return wire;
}

// At most the whole wire can be dropped; a larger count would wrap the unsigned size and resize
// would throw.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> wire, std::size_t dropped) {
  wire.resize(wire.size() - dropped);
  return wire;
}

struct StreamCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<Frame> frames;  // the good frames expected, in order
  int bad;
  bool inFrame;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name << ": " << Hex(c.bytes);
}

class DecodeStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecodeStream, ReportsEachFrame) {
  const StreamCase& c = GetParam();
  const Outcome outcome = Feed(c.bytes);
  // Stops here on a different count, since the loop below indexes both lists.
  ASSERT_EQ(outcome.frames.size(), c.frames.size()) << Hex(c.bytes);
  for (std::size_t i = 0; i < c.frames.size(); ++i) {
    EXPECT_EQ(Hex(Wire(outcome.frames[i])), Hex(Wire(c.frames[i])));
  }
  EXPECT_EQ(outcome.bad, c.bad);
  EXPECT_EQ(outcome.inFrame, c.inFrame);
}

// 7 for an ACK without data, so the CRC stands at indexes 5 (high) and 6 (low).
const std::size_t kAckSize = Wire(kAck).size();

// A length above 100 is bad at the length byte itself: LengthAbove100 ends there and still counts
// 1 bad, not in a frame. CutShort keeps 9 of 12 bytes, the header and 4 of 5 data bytes, which is
// unfinished and not bad. In FlippedDataByte index 6 is the second data byte, as data starts at 5.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecodeStream,
    ::testing::Values(
        StreamCase{"Good", Wire(kAck), {kAck}, 0, false},
        StreamCase{
            "GarbageBeforeTheMarker", Join({0x00, 0xFF, 0x13, 0x5A}, Wire(kAck)), {kAck}, 0, false},
        StreamCase{
            "TwoFramesBackToBack", Join(Wire(kRequest), Wire(kAck)), {kRequest, kAck}, 0, false},
        StreamCase{"BadCrcLowByte", Corrupt(Wire(kAck), kAckSize - 1, 0x00), {}, 1, false},
        StreamCase{"BadCrcHighByte",
                   Corrupt(Wire(kAck), kAckSize - 2,
                           static_cast<std::uint8_t>(Wire(kAck)[kAckSize - 2] ^ 0x01)),
                   {},
                   1,
                   false},
        StreamCase{"FlippedDataByte", Corrupt(Wire(kRequest), 6, 0x7F), {}, 1, false},
        StreamCase{"FlippedAddress", Corrupt(Wire(kAck), 1, 0x04), {}, 1, false},
        StreamCase{"UnknownControlBit", Corrupt(Wire(kAck), 2, 0x84), {}, 1, false},
        StreamCase{"ResetBitInAReply", Corrupt(Wire(kAck), 2, 0x82), {}, 1, false},
        StreamCase{"LengthAbove100", {0xA5, 0x01, 0x00, 0x08, 101}, {}, 1, false},
        StreamCase{"LengthAbove100ThenGood",
                   Join({0xA5, 0x01, 0x00, 0x08, 0xFF}, Wire(kAck)),
                   {kAck},
                   1,
                   false},
        StreamCase{"BadThenGood",
                   Join(Corrupt(Wire(kAck), kAckSize - 1, 0), Wire(kAck)),
                   {kAck},
                   1,
                   false},
        StreamCase{"CutShort", Cut(Wire(kRequest), 3), {}, 0, true},
        StreamCase{"OnlyTheMarker", {0xA5}, {}, 0, true},
        StreamCase{"NoMarkerAtAll", {0x01, 0x02, 0x03}, {}, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameDecoder, ResetDropsAPartFrame) {
  FrameDecoder decoder;
  const auto wire = Wire(kAck);
  // Marker, address, control and code go in, so the length is due next. Without the Reset, the
  // marker of the second wire would be read as a length of 165 and that frame would be lost.
  for (std::size_t i = 0; i < 4; ++i) decoder.Push(wire[i]);
  ASSERT_TRUE(decoder.inFrame());
  decoder.Reset();
  EXPECT_FALSE(decoder.inFrame());
  Result last = Result::NeedMore;
  for (std::uint8_t byte : wire) last = decoder.Push(byte);
  EXPECT_EQ(last, Result::Complete);
}

// Both ends count, the empty frame and the full one. Odd lengths carry sequence 1, so n = 3 sends
// three bytes of value 3 with the sequence bit set.
TEST(FrameDecoder, TakesEveryLengthUpTo100) {
  for (std::size_t n = 0; n <= kMaxData; ++n) {
    std::vector<std::uint8_t> data(n, static_cast<std::uint8_t>(n));
    const Frame frame = MakeRequest(1, 100, data, n % 2 == 1);
    const Outcome outcome = Feed(Wire(frame));
    ASSERT_EQ(outcome.frames.size(), 1u) << n;
    EXPECT_EQ(outcome.frames[0], frame) << n;
  }
}

}  // namespace
}  // namespace kavro::protocol
