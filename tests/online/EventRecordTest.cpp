/*
 * Checks how a 22-byte event record becomes a source label and a digit text. The table cases build
 * a record, pass it to DecodeEvent with the label shown before, and compare both results; that
 * label matters because an unknown source keeps it and a known kind is still appended. The plain
 * tests then take the edges: bytes behind the slots, an all-zero record, and DigitsText and
 * KindSuffix over the whole byte range.
 */
#include "console/online/EventRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kavro2k.h"

namespace {

// A record: source, kind, then the given slots, the remaining slots empty.
Global::Buffer Record(std::uint8_t source, std::uint8_t kind, std::vector<std::uint8_t> slots) {
  Global::Buffer record{};
  record[K2K_RECORD_SOURCE] = source;
  record[K2K_RECORD_KIND] = kind;
  // The slots get the empty marker before the given ones are laid over them, so unused slots add
  // no digits. Bytes after the record stay zero, and more than twenty slots would spill into them.
  for (std::size_t i = K2K_RECORD_FIRST_DIGIT; i < K2K_RECORD_LENGTH; ++i) {
    record[i] = K2K_RECORD_EMPTY_SLOT;
  }
  std::copy(slots.begin(), slots.end(), record.begin() + K2K_RECORD_FIRST_DIGIT);
  return record;
}

// currentSource is the label before the event and goes in; source and digits are what must come
// out.
struct Case {
  std::string name;
  std::string currentSource;
  Global::Buffer record;
  std::string source;
  std::string digits;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class DecodeEventTest : public testing::TestWithParam<Case> {};

TEST_P(DecodeEventTest, GivesSourceAndDigits) {
  const DecodedEvent event = DecodeEvent(GetParam().currentSource, GetParam().record);
  EXPECT_EQ(event.source, GetParam().source);
  EXPECT_EQ(event.digits, GetParam().digits);
}

const std::vector<std::uint8_t> kTwentyNines(20, 9);
// Written out these give 10 254 100 37 200 1 2, fifteen characters, so the cut at 14 drops just
// the final 2.
const std::vector<std::uint8_t> kLargeValues = {10, 254, 100, 37, 200, 1, 2};

// In the last case twelve single digits leave room for two more characters, so 254 is cut to 25.
INSTANTIATE_TEST_SUITE_P(
    Records, DecodeEventTest,
    testing::Values(
        Case{"CardAtReader1ForEntry", "Teclado",
             Record(K2K_SOURCE_READER1, K2K_KIND_ENTRY, {1, 2, 3, 4, 5, 6, 7, 8}),
             "Lector 1 Entrada", "12345678"},
        Case{"KeypadWithHash", "", Record(K2K_SOURCE_KEYPAD, K2K_KIND_HASH, {0, 4, 2}),
             "Teclado usando #", "042"},
        Case{"KeypadWithStar", "", Record(K2K_SOURCE_KEYPAD, K2K_KIND_STAR, {7}),
             "Teclado usando *", "7"},
        Case{"Reader2ForExit", "", Record(K2K_SOURCE_READER2, K2K_KIND_EXIT, {9}),
             "Lector 2 Sa\xED"
             "da",
             "9"},
        Case{"Turnstile", "Lector 1 Entrada", Record(K2K_SOURCE_TURNSTILE, K2K_KIND_ENTRY, {}),
             "Sensor Torniquete Entrada", ""},
        Case{"EmptySlotsAreSkipped", "", Record(2, 0, {255, 4, 255, 2}), "Lector 1 Entrada", "42"},
        Case{"TwentyNinesGiveFourteen", "", Record(2, 0, kTwentyNines), "Lector 1 Entrada",
             std::string(14, '9')},
        Case{"UnknownSourceKeepsTheLabelAndAppendsAgain", "Lector 1 Entrada", Record(7, 0, {1}),
             "Lector 1 Entrada Entrada", "1"},
        Case{"SourceZeroIsUnknown", "Teclado", Record(0, 1, {}),
             "Teclado Sa\xED"
             "da",
             ""},
        Case{"UnknownKindAppendsNothing", "x", Record(3, 2, {5}), "Lector 2", "5"},
        Case{"UnknownSourceAndKindChangeNothing", "Lector 2", Record(255, 255, {}), "Lector 2", ""},
        // A slot that is not a digit adds its whole decimal text; the cut holds.
        Case{"LargeSlotValuesAreCutAt14", "", Record(2, 0, kLargeValues), "Lector 1 Entrada",
             "10254100372001"},
        Case{"CutFallsInsideAValue", "", Record(2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 254}),
             "Lector 1 Entrada", "12345678901225"}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(DecodeEvent, ReadsOnlyTheTwentySlots) {
  Global::Buffer record = Record(2, 0, {});
  for (std::size_t i = 22; i < record.size(); ++i) record[i] = 7;
  EXPECT_EQ(DecodeEvent("", record).digits, "");
}

TEST(DecodeEvent, AllZeroRecordKeepsTheLabelAndGivesZeros) {
  // Byte 0 zero is no known source; twenty zero slots are twenty digits 0.
  const DecodedEvent event = DecodeEvent("Lector 1", Global::Buffer{});
  // Kind 0 is the entry kind, so its ending is added although the source is unknown.
  EXPECT_EQ(event.source, "Lector 1 Entrada");
  EXPECT_EQ(event.digits, std::string(14, '0'));
}

TEST(DigitsText, EverySlotValueGivesItsDecimalText) {
  // 255 is left out because it marks an empty slot; it is checked below.
  for (int value = 0; value < 255; ++value) {
    const std::uint8_t slot = static_cast<std::uint8_t>(value);
    EXPECT_EQ(DigitsText(std::span<const std::uint8_t>(&slot, 1)), std::to_string(value));
  }
  const std::uint8_t empty = 255;
  EXPECT_EQ(DigitsText(std::span<const std::uint8_t>(&empty, 1)), "");
}

TEST(KindSuffix, ListedKindsOnly) {
  // The counter is an int because a byte would wrap from 255 to 0 and never reach 256.
  for (int kind = 0; kind < 256; ++kind) {
    const std::string_view suffix = KindSuffix(static_cast<std::uint8_t>(kind));
    if (kind == K2K_KIND_ENTRY || kind == K2K_KIND_EXIT || kind == K2K_KIND_HASH ||
        kind == K2K_KIND_STAR) {
      // Tests just that there is an ending; the exact texts are fixed by the table cases above.
      EXPECT_FALSE(suffix.empty()) << kind;
    } else {
      EXPECT_TRUE(suffix.empty()) << kind;
    }
  }
}

}  // namespace
