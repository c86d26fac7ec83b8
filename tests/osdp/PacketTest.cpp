// OSDP packets byte for byte: the check characters, published sample packets, and the
// layout of the security block and MAC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/osdp/Check.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "tests/support/ByteMismatch.h"

namespace kavro::osdp {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Check, CrcAndChecksumValues) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xE5CC);
  EXPECT_EQ(Crc16({}), 0x1D0F);
  const Bytes poll{0x53, 0x65, 0x07, 0x00, 0x00, 0x60};
  EXPECT_EQ(Checksum(poll), 0xE1);  // 0x53 + 0x65 + 0x07 + 0x60 = 0x11F
}

struct Sample {
  const char* name;
  Packet packet;
  Bytes wire;
  friend void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }
};

Packet Make(std::uint8_t address, bool reply, std::uint8_t sequence, bool crc, std::uint8_t code,
            Bytes data = {}) {
  Packet p;
  p.address = address;
  p.reply = reply;
  p.sequence = sequence;
  p.crc = crc;
  p.code = code;
  p.data = std::move(data);
  return p;
}

class PacketSamples : public testing::TestWithParam<Sample> {};

TEST_P(PacketSamples, EncodeAndParseBackToTheSame) {
  const Sample& s = GetParam();
  const Bytes encoded = EncodePacket(s.packet);
  EXPECT_EQ(ByteMismatch(encoded, s.wire), "");
  const auto parsed = ParsePacket(s.wire);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_TRUE(*parsed == s.packet);
}

Packet WithSecurity(Packet p, std::uint8_t type, Bytes data, std::array<std::uint8_t, 4> mac = {}) {
  p.security = SecurityBlock{type, std::move(data)};
  p.mac = mac;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Wire, PacketSamples,
    testing::Values(
        // libosdp's own test packets: a POLL and an ID to address 0x65.
        Sample{"poll",
               Make(0x65, false, 0, true, command::kPoll),
               {0x53, 0x65, 0x08, 0x00, 0x04, 0x60, 0x60, 0x90}},
        // More of libosdp's: osdp_ID with sequence 0, osdp_CHLNG without its security block.
        Sample{"libosdp_id",
               Make(0x65, false, 0, true, command::kId, {0x00}),
               {0x53, 0x65, 0x09, 0x00, 0x04, 0x61, 0x00, 0xD9, 0x7A}},
        Sample{"libosdp_chlng",
               Make(0x65, false, 0, true, command::kChlng, {1, 2, 3, 4, 5, 6, 7, 8}),
               {0x53, 0x65, 0x10, 0x00, 0x04, 0x76, 1, 2, 3, 4, 5, 6, 7, 8, 0x0D, 0x20}},
        // OSDP.Net's: osdp_ID with CRC and with the checksum, osdp_BUZ (reader 0, tone 2,
        // on 2, off 2, once), a reader's osdp_PDID, and an ACK a real reader sent to a poll.
        Sample{"osdpnet_id",
               Make(0, false, 2, true, command::kId, {0x00}),
               {0x53, 0x00, 0x09, 0x00, 0x06, 0x61, 0x00, 0xA0, 0x08}},
        Sample{"osdpnet_id_checksum",
               Make(0, false, 2, false, command::kId, {0x00}),
               {0x53, 0x00, 0x08, 0x00, 0x02, 0x61, 0x00, 0x42}},
        Sample{"osdpnet_buz",
               Make(0, false, 2, true, command::kBuz, {0, 2, 2, 2, 1}),
               {0x53, 0x00, 0x0D, 0x00, 0x06, 0x6A, 0x00, 0x02, 0x02, 0x02, 0x01, 0x59, 0x92}},
        Sample{"osdpnet_pdid",
               Make(0, true, 2, true, reply::kPdid,
                    {0x00, 0x0E, 0xE3, 0x10, 0x10, 0x00, 0x00, 0x74, 0x97, 0x23, 0x06, 0x06}),
               {0x53, 0x80, 0x14, 0x00, 0x06, 0x45, 0x00, 0x0E, 0xE3, 0x10,
                0x10, 0x00, 0x00, 0x74, 0x97, 0x23, 0x06, 0x06, 0x1B, 0x88}},
        Sample{"reader_ack",
               Make(0, true, 1, true, reply::kAck),
               {0x53, 0x80, 0x08, 0x00, 0x05, 0x40, 0x68, 0x9F}},
        // osdp_BUSY as libosdp's reader sends it: sequence 0 whatever the command's.
        Sample{"busy",
               Make(0x65, true, 0, false, reply::kBusy),
               {0x53, 0xE5, 0x07, 0x00, 0x00, 0x79, 0x48}},
        Sample{"id",
               Make(0x65, false, 1, true, command::kId, {0x00}),
               {0x53, 0x65, 0x09, 0x00, 0x05, 0x61, 0x00, 0xE9, 0x4D}},
        // The same POLL with the 8-bit checksum.
        Sample{"poll_checksum",
               Make(0x65, false, 0, false, command::kPoll),
               {0x53, 0x65, 0x07, 0x00, 0x00, 0x60, 0xE1}},
        // An ACK from reader 1, sequence 2: reply bit on the address.
        Sample{"ack",
               Make(1, true, 2, true, reply::kAck),
               {0x53, 0x81, 0x08, 0x00, 0x06, 0x40, 0x6A, 0x60}},
        // osdp_CHLNG (SCS_11, SCBK) with RND.A 01..08.
        Sample{"chlng",
               WithSecurity(Make(1, false, 1, true, command::kChlng, {1, 2, 3, 4, 5, 6, 7, 8}),
                            scs::k11, {scs::kUsesScbk}),
               {0x53, 0x01, 0x13, 0x00, 0x0D, 0x03, 0x11, 0x01, 0x76, 1, 2, 3, 4, 5, 6, 7, 8, 0x0C,
                0xCA}},
        // A POLL under SCS_15: security block of 2, then the MAC before the CRC.
        Sample{
            "poll_scs15",
            WithSecurity(Make(1, false, 3, true, command::kPoll), scs::k15, {},
                         {0xA1, 0xB2, 0xC3, 0xD4}),
            {0x53, 0x01, 0x0E, 0x00, 0x0F, 0x02, 0x15, 0x60, 0xA1, 0xB2, 0xC3, 0xD4, 0x83, 0x9A}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Packet, CrcGoesLowByteFirst) {
  const Bytes wire = EncodePacket(Make(0x65, false, 0, true, command::kPoll));
  ASSERT_EQ(wire.size(), 8u);
  const std::uint16_t crc = Crc16(std::span(wire).first(6));
  EXPECT_EQ(wire[6], crc & 0xFF);
  EXPECT_EQ(wire[7], crc >> 8);
}

TEST(Packet, ParseRefusesWhatIsNotAPacket) {
  Bytes good = EncodePacket(Make(3, true, 1, true, reply::kNak, {nak::kSequence}));
  ASSERT_TRUE(ParsePacket(good).has_value());
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes badCrc = good;
  badCrc.back() ^= 1;
  Bytes badLength = good;
  badLength[2] += 1;
  Bytes badSom = good;
  badSom[0] = 0x52;
  Bytes cut(good.begin(), good.end() - 1);
  // A security block that claims to run past the code byte.
  Packet scb = Make(3, false, 1, true, command::kPoll);
  scb.security = SecurityBlock{scs::k11, {0}};
  Bytes longScb = EncodePacket(scb);
  longScb[5] = 9;
  const std::uint16_t crc = Crc16(std::span(longScb).first(longScb.size() - 2));
  longScb[longScb.size() - 2] = crc & 0xFF;
  longScb[longScb.size() - 1] = crc >> 8;
  for (const Case& c : {Case{"crc", badCrc}, Case{"length", badLength}, Case{"som", badSom},
                        Case{"cut", cut}, Case{"scb", longScb}, Case{"empty", {}}}) {
    EXPECT_FALSE(ParsePacket(c.bytes).has_value()) << c.what;
  }
}

TEST(Packet, EncodeRefusesFieldsOutOfRange) {
  EXPECT_TRUE(EncodePacket(Make(0x80, false, 0, true, command::kPoll)).empty());
  EXPECT_TRUE(EncodePacket(Make(1, false, 4, true, command::kPoll)).empty());
  EXPECT_TRUE(EncodePacket(Make(1, false, 0, true, command::kText, Bytes(kMaxPacket))).empty());
}

}  // namespace kavro::osdp
