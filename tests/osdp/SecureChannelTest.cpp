// The secure channel between a CP and a reader: AES itself, the handshake's values on both
// sides, the MAC chain across several exchanges, and what a forged or damaged packet gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "osdp/Check.h"
#include "osdp/Codes.h"
#include "osdp/Packet.h"
#include "osdp/SecureChannel.h"
#include "tests/support/ByteMismatch.h"

namespace kavro::osdp {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Aes, KnownAnswer) {
  // FIPS-197 appendix C.1.
  const Key key = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                   0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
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
  EXPECT_EQ(ka.enc, kb.enc);
  EXPECT_NE(ka.enc, ka.mac1);
  EXPECT_NE(ka.mac1, ka.mac2);
  Block input{};
  input[0] = 0x01;
  input[1] = 0x82;
  std::copy_n(a.begin(), 6, input.begin() + 2);
  EXPECT_EQ(ka.enc, AesEncrypt(kDefaultKey, input));
}

// Both ends after a handshake with the same key and randoms.
struct Pair {
  SecureChannel cp{Role::ControlPanel};
  SecureChannel reader{Role::Reader};
  Pair(const Key& cpKey, const Key& readerKey) {
    const Random a = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    const Random b = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    const SessionKeys cpKeys = DeriveSessionKeys(cpKey, a);
    const SessionKeys readerKeys = DeriveSessionKeys(readerKey, a);
    // The CP checks the reader's cryptogram before it answers with its own.
    matched = ClientCryptogram(readerKeys, a, b) == ClientCryptogram(cpKeys, a, b);
    const Block server = ServerCryptogram(cpKeys, a, b);
    cp.Establish(cpKeys, InitialRmac(cpKeys, server));
    reader.Establish(readerKeys, InitialRmac(readerKeys, server));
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
  Key other = kDefaultKey;
  other[15] ^= 1;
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
