// The secure channel between a CP and a reader: AES itself, the handshake's values on both
// sides, the MAC chain across several exchanges, and what a forged or damaged packet gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/osdp/Check.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/osdp/SecureChannel.h"
#include "tests/osdp/SessionVectors.h"
#include "tests/support/ByteMismatch.h"

namespace kavro::osdp {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Aes, KnownAnswer) {
  // FIPS-197 appendix C.1.
  const secret::Key key{secret::KeyBytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                         0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}};
  const Block plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                       0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  const Block expected = {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30,
                          0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A};
  EXPECT_EQ(ByteMismatch(AesEncrypt(key, plain), expected), "");
  Bytes data(plain.begin(), plain.end());
  const Block zero{};
  ASSERT_TRUE(AesCbcEncrypt(key, zero, data));  // CBC with a zero IV: one block is ECB
  EXPECT_EQ(ByteMismatch(data, expected), "");
  ASSERT_TRUE(AesCbcDecrypt(key, zero, data));
  EXPECT_EQ(ByteMismatch(data, plain), "");
}

TEST(SessionKeysTest, DerivedFromTheFirstSixBytesOfTheCpRandom) {
  const Random a = {1, 2, 3, 4, 5, 6, 7, 8};
  const Random b = {1, 2, 3, 4, 5, 6, 0xFF, 0xFF};
  const SessionKeys ka = DeriveSessionKeys(kDefaultKey, a);
  const SessionKeys kb = DeriveSessionKeys(kDefaultKey, b);
  EXPECT_EQ(ka.enc.bytes(), kb.enc.bytes());
  EXPECT_NE(ka.enc.bytes(), ka.mac1.bytes());
  EXPECT_NE(ka.mac1.bytes(), ka.mac2.bytes());
  Block input{};
  input[0] = 0x01;
  input[1] = 0x82;
  std::copy_n(a.begin(), 6, input.begin() + 2);
  EXPECT_EQ(ka.enc.bytes(), AesEncrypt(kDefaultKey, input));
}

// libosdp's secure-channel unit test vectors (tests/unit-tests/test-sc.c): the NIST
// SP 800-38A F.2.1 key and IV, S-MAC1 = S-MAC2 = S-ENC = that key.
const secret::KeyBytes kNistKeyBytes = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                                        0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const secret::Key kNistKey{kNistKeyBytes};
const Block kNistIv = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                       0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
const Bytes kNistPlain = {
    0x6B, 0xC1, 0xBE, 0xE2, 0x2E, 0x40, 0x9F, 0x96, 0xE9, 0x3D, 0x7E, 0x11, 0x73, 0x93, 0x17, 0x2A,
    0xAE, 0x2D, 0x8A, 0x57, 0x1E, 0x03, 0xAC, 0x9C, 0x9E, 0xB7, 0x6F, 0xAC, 0x45, 0xAF, 0x8E, 0x51,
    0x30, 0xC8, 0x1C, 0x46, 0xA3, 0x5C, 0xE4, 0x11, 0xE5, 0xFB, 0xC1, 0x19, 0x1A, 0x0A, 0x52, 0xEF,
    0xF6, 0x9F, 0x24, 0x45, 0xDF, 0x4F, 0x9B, 0x17, 0xAD, 0x2B, 0x41, 0x7B, 0xE6, 0x6C, 0x37, 0x10};

Bytes Counting(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

SessionKeys NistKeys() {
  SessionKeys keys;
  keys.enc.bytes() = keys.mac1.bytes() = keys.mac2.bytes() = kNistKeyBytes;
  return keys;
}

struct MacVector {
  const char* name;
  Bytes message;
  Block mac;
};

TEST(SecureChannelVectors, MacAsLibosdpComputesIt) {
  const MacVector vectors[] = {
      // One whole block: no padding, S-MAC2 only.
      {"one_block",
       Bytes(kNistPlain.begin(), kNistPlain.begin() + 16),
       {0x76, 0x49, 0xAB, 0xAC, 0x81, 0x19, 0xB2, 0x46, 0xCE, 0xE9, 0x8E, 0x9B, 0x12, 0xE9, 0x19,
        0x7D}},
      // Four blocks: CBC under S-MAC1, the last block under S-MAC2.
      {"four_blocks",
       kNistPlain,
       {0x3F, 0xF1, 0xCA, 0xA1, 0x68, 0x1F, 0xAC, 0x09, 0x12, 0x0E, 0xCA, 0x30, 0x75, 0x86, 0xE1,
        0xA7}},
      // 15 bytes: padded with 0x80.
      {"partial_block",
       Counting(15),
       {0xC5, 0x31, 0x1F, 0x3D, 0x23, 0xD0, 0x86, 0xEA, 0x86, 0xF5, 0xEE, 0x7F, 0x85, 0x24, 0x7B,
        0x40}},
  };
  for (const MacVector& v : vectors) {
    EXPECT_EQ(ByteMismatch(ComputeMac(v.message, kNistIv, NistKeys()), v.mac), "") << v.name;
  }
}

Block Complement(const Block& block) {
  Block out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(~block[i]);
  return out;
}

TEST(SecureChannelVectors, DataEncryptedAsLibosdpDoesIt) {
  struct DataVector {
    const char* name;
    Bytes plain, wire;
  };
  const DataVector vectors[] = {
      {"15_bytes",
       Counting(15),
       {0xC5, 0x31, 0x1F, 0x3D, 0x23, 0xD0, 0x86, 0xEA, 0x86, 0xF5, 0xEE, 0x7F, 0x85, 0x24, 0x7B,
        0x40}},
      // Whole blocks get a whole block of padding.
      {"16_bytes", Counting(16), {0x7D, 0xF7, 0x6B, 0x0C, 0x1A, 0xB8, 0x99, 0xB3, 0x3E, 0x42, 0xF0,
                                  0x47, 0xB9, 0x1B, 0x54, 0x6F, 0xE2, 0xFE, 0x5B, 0xD6, 0xC1, 0xDF,
                                  0xCD, 0xD1, 0x91, 0x24, 0xF0, 0x3E, 0x1A, 0x13, 0x4D, 0x3B}},
      {"0_bytes",
       {},
       {0x4C, 0x08, 0x22, 0x0C, 0x79, 0xD9, 0x19, 0x10, 0x22, 0xDC, 0x66, 0x74, 0x87, 0x4C, 0xEA,
        0xF8}},
  };
  // The IV is the complement of the other side's last MAC.
  const Block otherSidesMac = Complement(kNistIv);
  for (const DataVector& v : vectors) {
    Bytes data = v.plain;
    ASSERT_TRUE(EncryptData(NistKeys(), otherSidesMac, data)) << v.name;
    EXPECT_EQ(ByteMismatch(data, v.wire), "") << v.name;
    ASSERT_TRUE(DecryptData(NistKeys(), otherSidesMac, data)) << v.name;
    EXPECT_EQ(ByteMismatch(data, v.plain), "") << v.name;
  }
  Bytes notBlocks(15, 0);
  EXPECT_FALSE(DecryptData(NistKeys(), otherSidesMac, notBlocks));
  // A block that decrypts to no 0x80 marker.
  Bytes noMarker(16, 0);
  ASSERT_TRUE(AesCbcEncrypt(kNistKey, kNistIv, noMarker));
  EXPECT_FALSE(DecryptData(NistKeys(), otherSidesMac, noMarker));
}

using vectors::kRndA;
using vectors::kRndB;
using vectors::kScbk;

TEST(SecureChannelVectors, HandshakeValues) {
  const SessionKeys keys = DeriveSessionKeys(kScbk, kRndA);
  struct Value {
    const char* name;
    Block got, expected;
  };
  const Block server = ServerCryptogram(keys, kRndA, kRndB);
  const Value values[] = {
      {"s_enc", keys.enc.bytes(), vectors::kSessionEnc},
      {"s_mac1", keys.mac1.bytes(), vectors::kSessionMac1},
      {"s_mac2", keys.mac2.bytes(), vectors::kSessionMac2},
      {"client_cryptogram", ClientCryptogram(keys, kRndA, kRndB), vectors::kClientCryptogram},
      {"server_cryptogram", server, vectors::kServerCryptogram},
      {"initial_rmac", InitialRmac(keys, server), vectors::kInitialRmac},
  };
  for (const Value& v : values) EXPECT_EQ(ByteMismatch(v.got, v.expected), "") << v.name;
}

TEST(SecureChannelVectors, SessionPacketsBothWays) {
  const SessionKeys keys = DeriveSessionKeys(kScbk, kRndA);
  const Block rmac = InitialRmac(keys, ServerCryptogram(keys, kRndA, kRndB));
  SecureChannel cp(Role::ControlPanel), reader(Role::Reader);
  cp.Establish(DeriveSessionKeys(kScbk, kRndA), rmac);
  reader.Establish(DeriveSessionKeys(kScbk, kRndA), rmac);
  for (const vectors::SessionPacket& p : vectors::kSessionPackets) {
    SecureChannel& from = p.reply ? reader : cp;
    SecureChannel& to = p.reply ? cp : reader;
    Packet packet;
    packet.address = 1;
    packet.reply = p.reply;
    packet.sequence = p.sequence;
    packet.code = p.code;
    packet.data = p.data;
    EXPECT_EQ(ByteMismatch(from.Seal(packet), p.wire), "") << p.name;
    auto parsed = ParsePacket(p.wire);
    ASSERT_TRUE(parsed.has_value()) << p.name;
    ASSERT_EQ(to.Open(p.wire, *parsed), SecureChannel::Opened::Ok) << p.name;
    EXPECT_EQ(ByteMismatch(parsed->data, p.data), "") << p.name;
  }
}

// Both ends after a handshake with the same key and randoms.
struct Pair {
  SecureChannel cp{Role::ControlPanel};
  SecureChannel reader{Role::Reader};
  Pair(const secret::Key& cpKey, const secret::Key& readerKey) {
    const Random a = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const Random b = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    SessionKeys cpKeys = DeriveSessionKeys(cpKey, a);
    SessionKeys readerKeys = DeriveSessionKeys(readerKey, a);
    // The CP checks the reader's cryptogram before it answers with its own.
    matched = ClientCryptogram(readerKeys, a, b) == ClientCryptogram(cpKeys, a, b);
    const Block server = ServerCryptogram(cpKeys, a, b);
    const Block cpRmac = InitialRmac(cpKeys, server), readerRmac = InitialRmac(readerKeys, server);
    cp.Establish(std::move(cpKeys), cpRmac);
    reader.Establish(std::move(readerKeys), readerRmac);
  }
  bool matched = false;
};

Packet Make(bool reply, std::uint8_t sequence, std::uint8_t code, Bytes data) {
  Packet p;
  p.address = 5;
  p.reply = reply;
  p.sequence = sequence;
  p.code = code;
  p.data = std::move(data);
  return p;
}

// Sends `packet` from `from` to `to`; the data `to` gets back, or the outcome.
SecureChannel::Opened Carry(SecureChannel& from, SecureChannel& to, const Packet& packet,
                            Packet& received, void (*damage)(Bytes&) = nullptr) {
  Bytes wire = from.Seal(packet);
  EXPECT_FALSE(wire.empty());
  if (damage) damage(wire);
  const auto parsed = ParsePacket(wire);
  if (!parsed) return SecureChannel::Opened::BadData;
  received = *parsed;
  return to.Open(wire, received);
}

TEST(SecureChannelTest, ChainHoldsOverManyExchangesWithAndWithoutData) {
  Pair pair(kDefaultKey, kDefaultKey);
  ASSERT_TRUE(pair.matched);
  const std::vector<Bytes> payloads = {
      {}, {0x00}, Bytes(15, 0x41), Bytes(16, 0x42), Bytes(17, 0x43), Bytes(40, 0x44)};
  std::uint8_t sequence = 1;
  for (const Bytes& data : payloads) {
    Packet got;
    ASSERT_EQ(Carry(pair.cp, pair.reader, Make(false, sequence, command::kText, data), got),
              SecureChannel::Opened::Ok);
    EXPECT_EQ(ByteMismatch(got.data, data), "");
    EXPECT_EQ(got.security->type, data.empty() ? scs::k15 : scs::k17);
    ASSERT_EQ(Carry(pair.reader, pair.cp, Make(true, sequence, reply::kRaw, data), got),
              SecureChannel::Opened::Ok);
    EXPECT_EQ(ByteMismatch(got.data, data), "");
    EXPECT_EQ(got.security->type, data.empty() ? scs::k16 : scs::k18);
    sequence = static_cast<std::uint8_t>(sequence % 3 + 1);
  }
}

TEST(SecureChannelTest, EncryptedDataIsNotInTheClear) {
  Pair pair(kDefaultKey, kDefaultKey);
  const Bytes secret(16, 0x5A);
  const Bytes wire = pair.cp.Seal(Make(false, 1, command::kText, secret));
  EXPECT_EQ(std::search(wire.begin(), wire.end(), secret.begin(), secret.begin() + 8), wire.end());
}

TEST(SecureChannelTest, WrongKeyFailsTheHandshake) {
  secret::Key other(kDefaultKey.bytes());
  other.bytes()[15] ^= 1;
  EXPECT_FALSE(Pair(kDefaultKey, other).matched);
}

TEST(SecureChannelTest, DamageWithAGoodCrcIsABadMacAndLeavesTheChainAlone) {
  // Offsets in a reply with 5 bytes of data (encrypted to 16): the first data byte, the
  // last MAC byte.
  for (std::size_t offset : {std::size_t{8}, std::size_t{27}}) {
    Pair pair(kDefaultKey, kDefaultKey);
    const Bytes original = pair.reader.Seal(Make(true, 1, reply::kRaw, Bytes(5, 7)));
    ASSERT_EQ(original.size(), 30u);
    Bytes damaged = original;
    damaged[offset] ^= 0x01;
    const std::uint16_t crc = Crc16(std::span(damaged).first(damaged.size() - 2));
    damaged[damaged.size() - 2] = crc & 0xFF;
    damaged[damaged.size() - 1] = crc >> 8;
    auto parsed = ParsePacket(damaged);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(pair.cp.Open(damaged, *parsed), SecureChannel::Opened::BadMac) << offset;
    // The reader's repeat of the same reply, intact, still opens.
    parsed = ParsePacket(original);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(pair.cp.Open(original, *parsed), SecureChannel::Opened::Ok) << offset;
    EXPECT_EQ(ByteMismatch(parsed->data, Bytes(5, 7)), "");
  }
}

TEST(SecureChannelTest, PlainPacketIsNotSecured) {
  Pair pair(kDefaultKey, kDefaultKey);
  Packet plain = Make(true, 1, reply::kAck, {});
  const Bytes wire = EncodePacket(plain);
  EXPECT_EQ(pair.cp.Open(wire, plain), SecureChannel::Opened::NotSecured);
  SecureChannel idle(Role::ControlPanel);
  EXPECT_TRUE(idle.Seal(plain).empty());
}

}  // namespace
}  // namespace kavro::osdp
