// The holders wipe what they hold whenever they let it go. Seen through the release
// watcher, which each holder calls with its bytes after wiping them and before their
// memory is freed or used again; nothing here reads freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/osdp/SecureChannel.h"
#include "common/secret/Key.h"
#include "common/secret/Text.h"
#include "common/secret/Wipe.h"

namespace kavro::secret {
namespace {

// Every release seen, the bytes as the holder let them go.
std::vector<std::vector<std::uint8_t>> released;

void Record(std::span<const std::uint8_t> bytes) {
  released.emplace_back(bytes.begin(), bytes.end());
}

constexpr KeyBytes kKey = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                           0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
constexpr std::string_view kHex = "00112233445566778899aabbccddeeff";

class HolderTest : public testing::Test {
 protected:
  HolderTest() : before_(WatchReleases(Record)) { released.clear(); }
  ~HolderTest() override { WatchReleases(before_); }

  // The releases seen since the last call: `count` of them, `size` bytes each, all zeros.
  static void ExpectWiped(std::size_t count, std::size_t size) {
    EXPECT_EQ(released.size(), count);
    for (const std::vector<std::uint8_t>& bytes : released) {
      EXPECT_EQ(bytes.size(), size);
      EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
          << "a holder let its bytes go without wiping them";
    }
    released.clear();
  }

  // Every release seen since the last call wiped, whatever their number.
  static void ExpectEveryReleaseWiped() { ExpectWiped(released.size(), kKeySize); }

 private:
  ReleaseWatcher before_;
};

TEST_F(HolderTest, KeyIsWipedWhenDestroyedMovedFromOrGivenAnother) {
  { Key key(kKey); }
  ExpectWiped(1, kKeySize);

  Key from(kKey);
  Key to(std::move(from));
  EXPECT_EQ(to.bytes(), kKey);
  EXPECT_EQ(from.bytes(), KeyBytes{});
  ExpectWiped(1, kKeySize);

  to = Key(KeyBytes{1});
  EXPECT_EQ(to.bytes(), KeyBytes{1});
  ExpectWiped(3, kKeySize);  // what `to` held, the new key's first holder moved from and gone
}

// The secure channel holds what it derives from the base key in Key holders: the session
// keys, made in theirs, and the blocks on the way to a MAC, the initial R-MAC and an IV.
TEST_F(HolderTest, SecureChannelKeysAndBlocksAreWipedWhenTheyGo) {
  const Key scbk(kKey);
  const osdp::Random cpRandom = {1, 2, 3, 4, 5, 6, 7, 8};
  const osdp::Random pdRandom = {9, 10, 11, 12, 13, 14, 15, 16};
  {
    osdp::SessionKeys keys = osdp::DeriveSessionKeys(scbk, cpRandom);
    ExpectEveryReleaseWiped();
    EXPECT_NE(keys.enc.bytes(), KeyBytes{});

    const osdp::Block server = osdp::ServerCryptogram(keys, cpRandom, pdRandom);
    const osdp::Block rmac = osdp::InitialRmac(keys, server);
    ExpectWiped(1, kKeySize);  // the block between the two encryptions
    osdp::ComputeMac(server, rmac, keys);
    ExpectWiped(1, kKeySize);  // the MAC's chain
    std::vector<std::uint8_t> data = {1, 2, 3};
    ASSERT_TRUE(osdp::EncryptData(keys, rmac, data));
    ASSERT_TRUE(osdp::DecryptData(keys, rmac, data));
    ExpectWiped(2, kKeySize);  // an IV each

    osdp::SecureChannel channel(osdp::Role::ControlPanel);
    channel.Establish(std::move(keys), rmac);
    ExpectEveryReleaseWiped();
    channel.Drop();
    EXPECT_GE(released.size(), 3u);  // the session keys the channel held
    ExpectEveryReleaseWiped();
  }
  ExpectEveryReleaseWiped();
}

TEST_F(HolderTest, TextIsWipedWhenDestroyedGivenAnotherOrMovedToALargerRoom) {
  { Text text(kHex); }
  ExpectWiped(1, kHex.size());

  Text text;
  text.Reserve(8);
  text.Append(kHex.substr(0, 8));
  text.Append(kHex.substr(8));  // into a larger room: the first one goes
  EXPECT_EQ(text.view(), kHex);
  ExpectWiped(1, 8);

  // Moved, the room goes along: nothing is let go, and nothing stays behind.
  Text moved(std::move(text));
  EXPECT_TRUE(text.view().empty());
  ExpectWiped(0, 0);

  moved = Text("new");
  EXPECT_EQ(moved.view(), "new");
  ExpectWiped(1, kHex.size());
}

}  // namespace
}  // namespace kavro::secret
