// The data of the commands the console sends and of osdp_PDCAP, in the field order and
// byte order a standard reader decodes (libosdp's osdp_cp.c cp_build_command and
// osdp_pd.c pd_decode_command read the same fields in this order).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/osdp/Codes.h"
#include "common/osdp/Messages.h"
#include "tests/support/ByteMismatch.h"

namespace kavro::osdp {
namespace {

TEST(Messages, CommandLayouts) {
  struct Case {
    const char* name;
    Bytes got, expected;
  };
  const std::vector<std::uint8_t> text = {'H', 'i'};
  const Case cases[] = {
      // output, control code, timer low byte first (300 x 100 ms = 0x012C).
      {"out_pulse", OutRecord(1, kOutPulse, 300), {0x01, 0x05, 0x2C, 0x01}},
      {"out_on", OutRecord(0, kOutPermanentOn, 0), {0x00, 0x02, 0x00, 0x00}},
      // reader, tone, on time, off time, count.
      {"buz", BuzzRecord(10), {0x00, 0x02, 0x0A, 0x00, 0x01}},
      // reader, text command, temporary time, row, column, length, text.
      {"text_timed",
       TextRecord(kTextTemporary, 5, 2, text),
       {0x00, 0x03, 0x05, 0x02, 0x01, 0x02, 'H', 'i'}},
      {"text_standing", TextRecord(kTextPermanent, 0, 1, {}), {0x00, 0x01, 0x00, 0x01, 0x01, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(ByteMismatch(c.got, c.expected), "") << c.name;
}

TEST(Messages, CapabilitiesTakeWhatTheyKnowAndSkipTheRest) {
  struct Case {
    const char* name;
    Bytes data;
    std::optional<bool> crc;
    bool secure, install;
  };
  const Case cases[] = {
      // libosdp's reader: CRC-16, AES-128, receive buffer, OSDP version; no install bit.
      {"libosdp", {8, 1, 0, 9, 1, 0, 10, 0x00, 0x04, 16, 2, 0}, true, true, false},
      {"checksum_only", {8, 0, 0}, false, false, false},
      {"install_mode", {9, 1, 1}, std::nullopt, true, true},
      // Function codes no standard names yet, and a cut triplet at the end.
      {"unknown_codes", {0x40, 7, 7, 0xFF, 1, 1, 8, 1, 0, 9, 1}, true, false, false},
      {"empty", {}, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    const Capabilities caps = ParseCapabilities(c.data);
    EXPECT_EQ(caps.crc, c.crc) << c.name;
    EXPECT_EQ(caps.secure, c.secure) << c.name;
    EXPECT_EQ(caps.installMode, c.install) << c.name;
  }
}

}  // namespace
}  // namespace kavro::osdp
