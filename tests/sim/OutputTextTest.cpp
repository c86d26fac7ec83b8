#include <gtest/gtest.h>

#include "DisplayText.h"
#include "EventRecord.h"
#include "tests/support/CaseName.h"

namespace kavro::sim {
namespace {

struct Quoted {
  std::vector<std::uint8_t> bytes;
  bool dateMarker;
  const char* text;
};

void PrintTo(const Quoted& q, std::ostream* out) {
  *out << q.text;
}

class QuotedText : public testing::TestWithParam<Quoted> {};

TEST_P(QuotedText, IsUtf8WithEscapes) {
  EXPECT_EQ(QuoteText(GetParam().bytes, GetParam().dateMarker), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, QuotedText,
    testing::Values(Quoted{{'A', 'b', ' '}, false, "\"Ab \""},
                    Quoted{{'"', '\\'}, false, R"("\"\\")"},
                    Quoted{{0xE9, 0xF1, 0x80}, false, "\"\xC3\xA9\xC3\xB1\xE2\x82\xAC\""},  // é ñ €
                    Quoted{{0x00, 0x1F, 0x7F, 0x81}, false, R"("\x00\x1f\x7f\x81")"},
                    Quoted{{254, 'h', 'i'}, true, "<date>\"hi\""},
                    Quoted{{254, 'h', 'i'}, false, "\"\xC3\xBEhi\""},  // þ elsewhere
                    Quoted{{'a', 254}, true, "\"a\xC3\xBE\""}),
    [](const testing::TestParamInfo<Quoted>& info) {
      return CaseName(info.index, info.param.text);
    });

TEST(EventRecord, ReadsBackAsItsInputLine) {
  EXPECT_EQ(DescribeEvent(MakeEventRecord(EventSource::Reader1, EventKind::Entry, "12345678")),
            "card reader1 entry 12345678");
  EXPECT_EQ(DescribeEvent(MakeEventRecord(EventSource::Reader2, EventKind::Exit, "7")),
            "card reader2 exit 7");
  EXPECT_EQ(DescribeEvent(MakeEventRecord(EventSource::Keypad, EventKind::Star, "")), "key *");
  EXPECT_EQ(DescribeEvent(MakeEventRecord(EventSource::Turnstile, EventKind::Exit, "")),
            "turnstile exit");
}

}  // namespace
}  // namespace kavro::sim
