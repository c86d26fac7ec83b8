#include "console/link/Cp1252.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

// Windows-1252 from 0x80 to 0x9F, as Windows maps it (the five undefined
// bytes keep their C1 control character). Every other byte is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252_80_9F = {
    u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
    u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
    u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
    u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178',
};

char16_t ExpectedCharacter(unsigned byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kWindows1252_80_9F[byte - 0x80];
  return static_cast<char16_t>(byte);
}

TEST(Cp1252, EveryByteDecodesToItsCharacterAndBack) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::string bytes(1, static_cast<char>(byte));
    const std::u16string text = DecodeCp1252(bytes);
    ASSERT_EQ(text.size(), 1u) << "byte " << byte;
    EXPECT_EQ(static_cast<unsigned>(text[0]), static_cast<unsigned>(ExpectedCharacter(byte)))
        << "byte " << byte;
    EXPECT_EQ(EncodeCp1252(text), bytes) << "byte " << byte;
  }
}

TEST(Cp1252, AllBytesRoundTripAsOneString) {
  std::string bytes;
  for (unsigned byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
  EXPECT_EQ(EncodeCp1252(DecodeCp1252(bytes)), bytes);
}

TEST(Cp1252, SpanishTextIsOneBytePerCharacter) {
  EXPECT_EQ(EncodeCp1252(u"Acciona Relé 1 - Comando &1"), "Acciona Rel\xE9 1 - Comando &1");
  EXPECT_EQ(EncodeCp1252(u"¡Señal! ¿Sí? €"),
            "\xA1Se\xF1"
            "al! \xBFS\xED? \x80");
  EXPECT_EQ(DecodeCp1252("Fallo de comunicaci\xF3n!"), u"Fallo de comunicación!");
}

TEST(Cp1252, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {u"\u0080", "?"},  // a C1 control whose byte is taken by the euro sign
      {u"\u009F", "?"},
      {u"\u0100", "?"},
      {u"\u20AD", "?"},
      {u"a\u4E2Db", "a?b"},
      {u"\U0001F600", "?"},  // one character, two UTF-16 units
      {u"x\U0001F600y", "x?y"},
      {std::u16string(1, u'\xD800'), "?"},           // lone high surrogate
      {std::u16string(1, u'\xDC00'), "?"},           // lone low surrogate
      {std::u16string{u'\xD800', u'a'}, "?a"},       // high surrogate without its pair
      {std::u16string{u'\xDC00', u'\xD800'}, "??"},  // pair in the wrong order
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeCp1252(c.text), c.bytes) << "text of " << c.text.size() << " units";
  }
}

}  // namespace
