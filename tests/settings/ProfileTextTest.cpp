#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "console/settings/ProfileText.h"

namespace {

using settings::profile::GetString;
using settings::profile::SetString;

std::string Read(const std::string& text, const std::string& section, const std::string& key) {
  return GetString(text, section, key, "ERROR", settings::profile::kValueBufferSize);
}

struct WriteCase {
  const char* name;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(ProfileWrite, PutsTheLineWhereWindowsDoesAndLeavesEveryOtherLineAlone) {
  const WriteCase cases[] = {
      {"new file", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
      {"replace in place, file's spelling of the key, other lines byte for byte",
       "; note \r\n[a]\r\n  x = 1 \r\n\tY = 2 ;c\r\n[b]\r\ny=3\r\n", "A", "y", "9",
       "; note \r\n[a]\r\n  x = 1 \r\nY=9\r\n[b]\r\ny=3\r\n"},
      {"new key after the last key, before the blank lines", "[a]\r\nx=1\r\n\r\n\r\n[b]\r\nz=1\r\n",
       "a", "k", "v", "[a]\r\nx=1\r\nk=v\r\n\r\n\r\n[b]\r\nz=1\r\n"},
      {"new key after a comment that ends the section", "[a]\r\nx=1\r\n;end\r\n\r\n[b]\r\n", "a",
       "k", "v", "[a]\r\nx=1\r\n;end\r\nk=v\r\n\r\n[b]\r\n"},
      {"new key in a section with only its header", "[a]\r\n\r\n[b]\r\n", "a", "k", "v",
       "[a]\r\nk=v\r\n\r\n[b]\r\n"},
      {"new section at the end, no blank line before it", "[a]\r\nx=1\r\n\r\n", "b", "k", "v",
       "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
      {"LF file: new lines end in LF", "[a]\nx=1\n", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
      {"LF file: new key", "[a]\nx=1\n[c]\n", "a", "k", "v", "[a]\nx=1\nk=v\n[c]\n"},
      {"no final line break: new key", "[a]\r\nx=1", "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
      {"no final line break: new section", "[a]\r\nx=1", "b", "y", "2",
       "[a]\r\nx=1\r\n[b]\r\ny=2\r\n"},
      {"no final line break: replaced line stays without one", "[a]\r\nx=1", "a", "x", "5",
       "[a]\r\nx=5"},
      {"only the first of two sections of a name", "[a]\r\nx=1\r\n[A]\r\ny=2\r\n", "a", "y", "3",
       "[a]\r\nx=1\r\ny=3\r\n[A]\r\ny=2\r\n"},
      {"only the first of two keys of a name", "[a]\r\nx=1\r\nX=2\r\n", "a", "x", "3",
       "[a]\r\nx=3\r\nX=2\r\n"},
      {"value with blanks is written as given", "[a]\r\n", "a", "t", "   Denegado     ",
       "[a]\r\nt=   Denegado     \r\n"},
      {"a line break ends the value", "[a]\r\n", "a", "k", "v\r\n[INICIO]\r\nKavro=9",
       "[a]\r\nk=v\r\n"},
      {"blanks around names are not stored", "", "  s  ", " k\t", "v", "[s]\r\nk=v\r\n"},
      {"high bytes match only themselves", "[\xc9]\r\nk=1\r\n", "\xe9", "k", "2",
       "[\xc9]\r\nk=1\r\n[\xe9]\r\nk=2\r\n"},
      {"UTF-8 mark kept", "\xef\xbb\xbf[a]\r\nk=1\r\n", "a", "k", "2",
       "\xef\xbb\xbf[a]\r\nk=2\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SetString(c.before, c.section, c.key, c.value), c.after) << c.name;
  }
}

TEST(ProfileWrite, ValuesReadBackTrimmedAndUnquoted) {
  const std::pair<std::string, std::string> cases[] = {
      {"     Acceso     ", "Acceso"},
      {"\"  quoted  \"", "  quoted  "},
      {"'x'", "x"},
      {"a=b;c", "a=b;c"},
      {"\xe9t\xe9 \x80\xff", "\xe9t\xe9 \x80\xff"},
      {"", ""},
      {std::string(3000, 'z'), std::string(2047, 'z')},
  };
  for (const auto& [written, read] : cases) {
    const std::string text = SetString("[MSG]\r\nother=1\r\n", "MSG", "temp1", written);
    EXPECT_EQ(Read(text, "msg", "TEMP1"), read) << written;
    EXPECT_EQ(Read(text, "MSG", "other"), "1");
  }
}

TEST(ProfileRead, MissingThingsAndOddLines) {
  const std::string text =
      "k0=before any section\r\n[a]\r\nbare line\r\n=nameless\r\n[b\r\nk=1\r\n[]\r\nz=2\r\n";
  EXPECT_EQ(Read(text, "a", "bare line"), "ERROR");
  EXPECT_EQ(Read(text, "a", ""), "nameless");
  EXPECT_EQ(Read(text, "a", "  "), "nameless");
  EXPECT_EQ(Read(text, "a", "k"), "1");  // "[b" is no header
  EXPECT_EQ(Read(text, "nosuch", "k"), "ERROR");
  EXPECT_EQ(Read("", "a", "k"), "ERROR");
  EXPECT_EQ(Read(std::string("[a]\r\nk=v\0w\r\n", 12), "a", "k"), "v");
  EXPECT_EQ(Read("[a]\rk=cr\r", "a", "k"), "cr");
  // Windows finds "[]" for the empty section name; the lines before the
  // first header are in no section (Wine reads them instead).
  EXPECT_EQ(Read(text, "", "z"), "2");
  EXPECT_EQ(Read(text, "", "k0"), "ERROR");
}

// Any buffer size, 0 and 1 included, gives the platform's result and never more than the
// buffer holds.
TEST(ProfileRead, SmallBuffersNeverCrash) {
  const std::string text = "[s]\r\nk=\"\"\r\nq=\"abc\"\r\n";
  EXPECT_EQ(GetString(text, "s", "k", "d", 1), "");
  EXPECT_EQ(GetString(text, "s", "k", "d", 2), "");
  EXPECT_EQ(GetString(text, "s", "nokey", "\"\"", 1), "");
  EXPECT_EQ(GetString(text, "s", "nokey", "\"\"", 2), "");
  EXPECT_EQ(GetString(text, "s", "q", "d", 4), "ab");  // the platform drops one more
  EXPECT_EQ(GetString(text, "s", "q", "d", 5), "abc");
  EXPECT_EQ(GetString(text, "s", std::nullopt, "\"\"", 1), "");
  EXPECT_EQ(GetString(text, std::nullopt, std::nullopt, "", 1), "");
  for (std::size_t size = 0; size <= 12; ++size) {
    EXPECT_LT(GetString(text, "s", "q", "\"", size).size(), std::max<std::size_t>(size, 1));
  }
}

// What a person editing sistema.ini by hand can do to a header.
TEST(ProfileRead, BlanksInsideTheBracketsAreNotPartOfTheName) {
  const std::string text = "[MSG ]\r\ntemp1=Hola\r\n[\tENTRADAS ]\r\nebyte0=5\r\n";
  EXPECT_EQ(Read(text, "MSG", "temp1"), "Hola");
  EXPECT_EQ(Read(text, "entradas", "ebyte0"), "5");
  EXPECT_EQ(GetString(text, std::nullopt, std::nullopt, "", 2048),
            std::string("MSG\0ENTRADAS\0", 13));
  // Writing to it changes its line: no second section is appended.
  EXPECT_EQ(SetString(text, "MSG", "temp1", "Adios"),
            "[MSG ]\r\ntemp1=Adios\r\n[\tENTRADAS ]\r\nebyte0=5\r\n");
}

}  // namespace
