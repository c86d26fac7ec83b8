/*
 * Pins how a Frame looks on the wire: marker 0xA5, address, control, code, length, data, then a
 * CRC over what stands between the marker and the CRC. The Encode cases pair a Frame built by the
 * Make functions with bytes laid out by hand, and check the pair both ways, through EncodeFrame
 * and back through a FrameDecoder. WithCrc takes its checksum from Crc16 itself, so the cases rest
 * on the fixed values that Crc16 is held to first. The remaining tests cover the edges: frames
 * refused, payloads cut, equality and the control bits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FrameTestSupport.h"
#include "common/protocol/Commands.h"
#include "common/protocol/Frame.h"

namespace kavro::protocol {
namespace {

// 0x29B1 for "123456789" is the well-known check value of the CRC-16 with polynomial 0x1021, start
// value 0xFFFF and no final XOR. Empty input gives the start value back unchanged.
TEST(Crc16, CheckValues) {
  const std::string_view text = "123456789";
  const std::vector<std::uint8_t> check(text.begin(), text.end());
  EXPECT_EQ(Crc16(check), 0x29B1);
  EXPECT_EQ(Crc16({}), 0xFFFF);
  const std::array<std::uint8_t, 1> a{'A'};
  EXPECT_EQ(Crc16(a), 0xB915);
}

struct EncodeCase {
  const char* name;
  Frame frame;
  std::vector<std::uint8_t> wire;
};

// gtest finds this by argument-dependent lookup, so it has to stay in EncodeCase's namespace;
// otherwise a failing case is printed as raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << c.name;
}

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, GivesTheWireBytesAndDecodesBack) {
  const EncodeCase& c = GetParam();
  std::array<std::uint8_t, kMaxFrame> out{};
  const std::size_t size = EncodeFrame(c.frame, out);
  EXPECT_EQ(Hex(std::span(out).first(size)), Hex(c.wire));

  FrameDecoder decoder;
  std::vector<FrameDecoder::Result> results;
  for (std::uint8_t byte : c.wire) results.push_back(decoder.Push(byte));
  // Complete must come on the last byte and no sooner: the loop below wants NeedMore for each byte
  // before it.
  ASSERT_EQ(results.back(), FrameDecoder::Result::Complete);
  results.pop_back();
  for (auto r : results) EXPECT_EQ(r, FrameDecoder::Result::NeedMore);
  EXPECT_EQ(decoder.frame(), c.frame);
  EXPECT_FALSE(decoder.inFrame());
}

const std::array<std::uint8_t, 5> kFiveBytes{1, 2, 3, 4, 5};
const std::array<std::uint8_t, 22> kCardRecord{
    2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

Frame Request(std::uint8_t address, std::uint8_t code, std::span<const std::uint8_t> data,
              bool seq) {
  return MakeRequest(address, code, data, seq);
}

// The head starts with the marker and must not be empty, as subspan(1) keeps the marker out of the
// CRC. The high byte goes first. For BeepSeq0 the CRC runs over 01 00 08 00.
std::vector<std::uint8_t> WithCrc(std::vector<std::uint8_t> head) {
  const std::uint16_t crc = Crc16(std::span(head).subspan(1));
  head.push_back(static_cast<std::uint8_t>(crc >> 8));
  head.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return head;
}

// Control 0x81 is the reply bit 0x80 with the sequence 1 of the poll it answers. The wire is 29
// bytes: 5 of header, 22 of data, 2 of CRC.
std::vector<std::uint8_t> CardReplyWire() {
  std::vector<std::uint8_t> wire{0xA5, 0x02, 0x81, 0x45, 22};
  wire.insert(wire.end(), kCardRecord.begin(), kCardRecord.end());
  return WithCrc(wire);
}

// The longest frame, 5 + 100 + 2 = 107 bytes. The data counts from 0 to 99, so that a byte lost or
// moved shows.
std::vector<std::uint8_t> FullWire() {
  std::vector<std::uint8_t> wire{0xA5, 0xFF, 0x00, 100, 100};
  for (int i = 0; i < 100; ++i) wire.push_back(static_cast<std::uint8_t>(i));
  return WithCrc(wire);
}

Frame FullFrame() {
  std::array<std::uint8_t, 100> data{};
  for (int i = 0; i < 100; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return Request(255, 100, data, false);
}

const std::uint8_t kToken[] = {0x3C};

// A reply keeps the address and sequence of its request and sets 0x80: address 9 with sequence 1
// is answered by 0x09, 0x81. The reset bit 0x02 is not carried over, so ResetAck has control 0x80.
// MakeReset without its third argument puts 0xFF in that place.
INSTANTIATE_TEST_SUITE_P(
    Frames, Encode,
    ::testing::Values(
        // Fields one by one: address, control (sequence, reply, reset), code, length, data.
        EncodeCase{"BeepSeq0", Request(1, 8, {}, false),
                   WithCrc({0xA5, /*address*/ 0x01, /*control*/ 0x00, /*code*/ 0x08, /*len*/ 0})},
        EncodeCase{"BeepSeq1", Request(34, 8, {}, true), WithCrc({0xA5, 0x22, 0x01, 0x08, 0})},
        EncodeCase{"Reset", MakeReset(7, 0x3C, 1),
                   WithCrc({0xA5, 0x07, 0x02, 0x00, 2, /*token*/ 0x3C, /*taken*/ 1})},
        EncodeCase{"ResetNothingTaken", MakeReset(7, 0x3C),
                   WithCrc({0xA5, 0x07, 0x02, 0x00, 2, 0x3C, 0xFF})},
        EncodeCase{"ResetAck", MakeReply(MakeReset(7, 0x3C), ReplyKind::ResetAck, kToken),
                   WithCrc({0xA5, 0x07, 0x80, 0x52, 1, 0x3C})},
        EncodeCase{"Inputs", Request(3, 107, kFiveBytes, true),
                   WithCrc({0xA5, 0x03, 0x01, 107, 5, 1, 2, 3, 4, 5})},
        EncodeCase{"Poll", Request(2, kPollCommand, {}, false),
                   WithCrc({0xA5, 0x02, 0x00, 207, 0})},
        EncodeCase{"AckSeq1", MakeReply(Request(9, 1, {}, true), ReplyKind::Ack),
                   WithCrc({0xA5, 0x09, 0x81, 0x06, 0})},
        EncodeCase{"NakSeq0", MakeReply(Request(9, 77, {}, false), ReplyKind::Nak),
                   WithCrc({0xA5, 0x09, 0x80, 0x15, 0})},
        EncodeCase{"NoEvent", MakeReply(Request(2, kPollCommand, {}, false), ReplyKind::NoEvent),
                   WithCrc({0xA5, 0x02, 0x80, 0x4E, 0})},
        EncodeCase{"Event",
                   MakeReply(Request(2, kPollCommand, {}, true), ReplyKind::Event, kCardRecord),
                   CardReplyWire()},
        EncodeCase{"Largest", FullFrame(), FullWire()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encode, KnownBytesOfAPoll) {
  // Fixed bytes, so that a change in field order or CRC byte order shows.
  std::array<std::uint8_t, kMaxFrame> out{};
  // The command is written as a number, not as kPollCommand, so the expected 0xCF does not follow
  // a change of the constant.
  const std::size_t size = EncodeFrame(MakeRequest(1, 207, {}, false), out);
  const std::uint16_t crc = Crc16(std::array<std::uint8_t, 4>{0x01, 0x00, 0xCF, 0x00});
  EXPECT_EQ(Hex(std::span(out).first(size)),
            Hex(std::vector<std::uint8_t>{0xA5, 0x01, 0x00, 0xCF, 0x00,
                                          static_cast<std::uint8_t>(crc >> 8),
                                          static_cast<std::uint8_t>(crc)}));
}

TEST(Encode, RefusesWhatCannotBeSent) {
  std::array<std::uint8_t, kMaxFrame> out{};
  // A refused frame gives size 0 and leaves the buffer as it was; the fill makes a partly written
  // header visible.
  out.fill(0xEE);
  Frame tooLong;
  tooLong.length = 101;
  EXPECT_EQ(EncodeFrame(tooLong, out), 0u);
  Frame badControl;
  // 0x04 is none of the control bits in use: 0x01 sequence, 0x02 reset, 0x80 reply.
  badControl.control = 0x04;
  EXPECT_EQ(EncodeFrame(badControl, out), 0u);
  Frame replyWithReset;
  replyWithReset.control = kControlReply | kControlReset;
  EXPECT_EQ(EncodeFrame(replyWithReset, out), 0u);
  for (auto b : out) ASSERT_EQ(b, 0xEE);
}

// A longer payload is cut without an error, here from 150 bytes to 100, while EncodeFrame refuses
// a Frame whose length is already too large. A caller who must not lose data has to check the size
// first.
TEST(MakeRequest, TakesAtMostTheLargestPayload) {
  std::vector<std::uint8_t> big(150, 7);
  const Frame f = MakeRequest(1, 100, big, false);
  EXPECT_EQ(f.length, kMaxData);
}

// The length is 5, so index 4 is the last byte that counts and index 50 is beyond it.
TEST(FrameEquality, IgnoresBytesPastTheLength) {
  Frame a = MakeRequest(1, 104, kFiveBytes, false);
  Frame b = a;
  b.data[50] = 9;
  EXPECT_EQ(a, b);
  b.data[4] = 9;
  EXPECT_FALSE(a == b);
}

TEST(FrameHelpers, ReadTheControlBits) {
  const Frame reply = MakeReply(MakeRequest(5, 1, {}, true), ReplyKind::Ack);
  EXPECT_TRUE(reply.isReply());
  EXPECT_TRUE(reply.sequence());
  EXPECT_FALSE(reply.isReset());
  EXPECT_EQ(reply.kind(), ReplyKind::Ack);
  EXPECT_TRUE(MakeReset(5, 9).isReset());
  EXPECT_FALSE(MakeReset(5, 9).sequence());
  EXPECT_EQ(MakeReply(MakeReset(5, 9), ReplyKind::ResetAck).control, 0x80);
}

}  // namespace
}  // namespace kavro::protocol
